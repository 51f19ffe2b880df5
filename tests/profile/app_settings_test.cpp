/*
 * Tests how the program's settings move between record 0 of the profile file, the QSettings store
 * and the in-memory AppSettings object returned by Settings(). Each test starts from the
 * ProfileTest fixture, which points TRELVO_PROFILE at a fresh temporary file and clears the store.
 * createFile() or ReadSettingsRecord() must run before values are read from the file. Writes and
 * reads are paired with ResetSettings() in between, so a value that survives the reset came back
 * from disk or the store and not from memory.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include "profile_test_env.h"

namespace trelvo::test {
namespace {

class AppSettingsTest : public ProfileTest {
 protected:
  // Writes into the same organisation and application store that the code under test reads, so a
  // later ReadRegistrySettings() or ColumnWidth() call sees the value.
  static void SetRegistry(const char* name, const QVariant& value) {
    QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo"))
        .setValue(QString::fromUtf8(name), value);
  }
};

TEST_F(AppSettingsTest, FirstStartUsesTheNewFileValues) {
  createFile();
  const AppSettings& s = Settings();
  EXPECT_EQ(s.savedWindowRect.left, 0);
  EXPECT_EQ(s.savedWindowRect.top, 0);
  EXPECT_EQ(s.savedWindowRect.right, 594);
  EXPECT_EQ(s.savedWindowRect.bottom, 400);
  EXPECT_EQ(s.listFont.height, -10);
  EXPECT_EQ(s.listFont.faceName.view(), "MS Sans Serif");
  // Binary: ASCII would change the line ends of binary files.
  EXPECT_EQ(App().transferType, kTypeBinary);
  // A first start that can create the file reports nothing to the user.
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(AppSettingsTest, RecordRoundTripKeepsUntouchedBytes) {
  createFile();
  {
    // Bytes the program must leave as they are.
    ProfileFile file(path(), ProfileFile::Mode::ReadWrite);
    Record r;
    ASSERT_TRUE(file.readRecord(0, r));
    r.setByte(settings_field::kSavedMarker, 'N');
    r.setByte(settings_field::kUntouched, 'Q');
    // Bytes 0x182 and 0x183 lie between the ten flag bytes starting at 0x178 and the pane sizes at
    // 0x184; they are checked after the settings write to show that it leaves them alone.
    r.setByte(0x182, 0x11);
    r.setByte(0x183, 0x22);
    // The handle's scope ends right after this write, before WriteSettingsRecord opens the same
    // file again.
    ASSERT_TRUE(file.writeRecord(0, r));
  }
  AppSettings& s = Settings();
  // 2|8 and 1|4 are 10 and 5; they come back as the 32-bit values at 0x170 and 0x174.
  s.displayMode = {2 | 8, 1 | 4};
  s.confirmCopy = false;
  s.confirmPrint = false;
  s.statusBarShown = false;
  s.lowerCase = {false, true};
  s.paneSizes[4] = {10, 20};
  s.savedWindowRect = {-5, 7, 800, 600};
  s.listFont.weight = 700;
  s.listFont.italic = 1;
  s.listFont.faceName = "DejaVu Sans";
  App().transferType = kTypeBinary;
  ASSERT_TRUE(WriteSettingsRecord());

  std::string b = bytes();
  EXPECT_EQ(Int32At(b, 0x170), 10);
  EXPECT_EQ(Int32At(b, 0x174), 5);
  // In these ten bytes, the flags written from booleans come out as 'Y' or 'N', and the 'Q' placed
  // in kUntouched is still there after the write.
  EXPECT_EQ(b.substr(0x178, 10), "NYYNNYQYNY");
  EXPECT_EQ(b[0x182], 0x11);
  EXPECT_EQ(b[0x183], 0x22);
  EXPECT_EQ(TextAt(b, 0), "My Connection");

  // ResetSettings keeps the same object, so s still refers to it; confirmOverwrite was never
  // changed and must read back true.
  ResetSettings();
  ASSERT_TRUE(ReadSettingsRecord());
  EXPECT_EQ(s.displayMode[0], 10);
  EXPECT_FALSE(s.confirmCopy);
  EXPECT_TRUE(s.confirmOverwrite);
  EXPECT_FALSE(s.confirmPrint);
  EXPECT_FALSE(s.statusBarShown);
  EXPECT_FALSE(s.lowerCase[0]);
  EXPECT_EQ(s.paneSizes[4].height, 20);
  EXPECT_EQ(s.savedWindowRect.left, -5);
  EXPECT_EQ(s.listFont.weight, 700);
  EXPECT_EQ(s.listFont.italic, 1);
  EXPECT_EQ(s.listFont.faceName.view(), "DejaVu Sans");
  EXPECT_EQ(App().transferType, kTypeBinary);
}

TEST_F(AppSettingsTest, NegativeSizesBecomeZeroAndDamagedFilesKeepBuiltIns) {
  Record r = NewRecord0();
  r.setInt32(settings_field::kPaneSizes, -3);
  r.setInt32(settings_field::kPaneSizes + 36, -1);
  // Only the left edge keeps its negative value; the values at +8 and +12 come back as right and
  // bottom of 0, and both negative pane values read as 0.
  r.setInt32(settings_field::kWindowRect, -20);  // left may stay negative
  r.setInt32(settings_field::kWindowRect + 8, -1);
  r.setInt32(settings_field::kWindowRect + 12, -1);
  // A face name without a terminator.
  std::memset(r.data() + settings_field::kFont + 28, 'F', 32);
  dir.write("Trelvo.WRK", std::string(r.data(), kRecordSize));
  ASSERT_TRUE(ReadSettingsRecord());
  const AppSettings& s = Settings();
  EXPECT_EQ(s.paneSizes[0].width, 0);
  EXPECT_EQ(s.paneSizes[4].height, 0);
  EXPECT_EQ(s.savedWindowRect.left, -20);
  EXPECT_EQ(s.savedWindowRect.right, 0);
  EXPECT_EQ(s.savedWindowRect.bottom, 0);
  // The 32 'F' bytes fill the face-name field; the read keeps 31 of them, one fewer than the field
  // holds.
  EXPECT_EQ(s.listFont.faceName.view(), std::string(31, 'F'));

  // Shorter than a record: built-in values; at exit record 0 is rebuilt.
  ResetSettings();
  // 100 bytes is less than one record, so the read fails and every value stays at its built-in
  // default.
  dir.write("Trelvo.WRK", std::string(100, 'z'));
  EXPECT_FALSE(ReadSettingsRecord());
  EXPECT_EQ(s.savedWindowRect.right, 594);
  EXPECT_EQ(s.paneSizes[0].width, 158);
  // The write replaces the short file with one whole record of defaults, including the connection
  // name and firewall port 1080 at offset 356.
  ASSERT_TRUE(WriteSettingsRecord());
  std::string b = bytes();
  ASSERT_EQ(b.size(), kRecordSize);
  EXPECT_EQ(TextAt(b, 0), "My Connection");
  EXPECT_EQ(Int32At(b, 356), 1080);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(AppSettingsTest, UnopenableFileShowsTheMessageAndKeepsBuiltIns) {
  // "blocker" is a plain file, so a path that uses it as a folder cannot be opened; the read and
  // the write each fail and each adds one message, giving two.
  dir.write("blocker", "x");
  ::setenv("TRELVO_PROFILE", (dir.path() / "blocker" / "Trelvo.WRK").c_str(), 1);
  EXPECT_FALSE(ReadSettingsRecord());
  EXPECT_FALSE(WriteSettingsRecord());
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[0].text, "Unable to open file  for saving initial settings : " +
                                          (dir.path() / "blocker" / "Trelvo.WRK").string());
  EXPECT_EQ(Settings().savedWindowRect.right, 594);
}

TEST_F(AppSettingsTest, RegistryValuesAtStartUp) {
  SetRegistry("ViewerWindow", "N");
  SetRegistry("DebugWindow", "Yes");
  SetRegistry("WildcardUpper", "*.txt -a*");
  // 512 characters plus a terminator exceed 512 bytes, so the value is refused and wildcards[1]
  // keeps its built-in "*.*".
  SetRegistry("WildcardLower", QString(512, 'w'));  // does not fit its 512-byte buffer
  ReadRegistrySettings();
  const AppSettings& s = Settings();
  // The DebugWindow value "Yes" and the ViewerWindow value "N" set above come out as traceShown
  // true and viewerShown false.
  EXPECT_TRUE(s.traceShown);
  EXPECT_FALSE(s.viewerShown);
  // Idle sessions are kept alive unless KeepAlive says N.
  EXPECT_TRUE(s.keepAlive);
  SetRegistry("KeepAlive", "N");
  ReadRegistrySettings();
  EXPECT_FALSE(s.keepAlive);
  SetRegistry("KeepAlive", "Y");
  ReadRegistrySettings();
  EXPECT_TRUE(s.keepAlive);
  EXPECT_EQ(s.wildcards[0].view(), "*.txt -a*");
  EXPECT_EQ(s.wildcards[1].view(), "*.*");

  SetRegistry("WildcardUpper", "");
  Settings().wildcards[0] = "x";
  ReadRegistrySettings();
  EXPECT_EQ(s.wildcards[0].view(), "x");  // an empty value is not taken

  Settings().wildcards[1] = "*.c";
  Settings().viewerShown = true;
  // Wildcards and window flags are written back to the store, and after ResetSettings a fresh read
  // returns them; the two arguments of WriteWindowSettings come back as ColumnHeadersShown(0)
  // false and ColumnHeadersShown(1) true.
  WriteWildcardSettings();
  WriteWindowSettings(false, true);
  ResetSettings();
  ReadRegistrySettings();
  EXPECT_EQ(s.wildcards[1].view(), "*.c");
  EXPECT_TRUE(s.viewerShown);
  EXPECT_FALSE(ColumnHeadersShown(0));
  EXPECT_TRUE(ColumnHeadersShown(1));
}

TEST_F(AppSettingsTest, ColumnWidthsFitAFourByteBuffer) {
  struct Case {
    const char* value;  // null: absent
    int width;
  };
  // "120" needs four bytes with its terminator and is taken, while "1200" needs five and falls
  // back to 75; "-5", "abc", "", "12x" and an absent value also give 75, and "0" is taken as 0.
  const Case cases[] = {{nullptr, 75}, {"120", 120}, {"1200", 75}, {"-5", 75},
                        {"0", 0},      {"abc", 75},  {"", 75},     {"12x", 75}};
  for (const Case& c : cases) {
    // The value is removed first, so each case starts with no stored width.
    QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).remove(QStringLiteral("CX11"));
    if (c.value) SetRegistry("CX11", c.value);
    EXPECT_EQ(ColumnWidth(0), c.width) << (c.value ? c.value : "(absent)");
  }
  EXPECT_EQ(ColumnWidth(1), 75);
}

TEST_F(AppSettingsTest, TemplatesValueGivesTheFirstEntry) {
  // With no Templates value stored, no entry is returned.
  EXPECT_FALSE(ReadTemplateEntry());
  SetRegistry("Templates", QStringList{QStringLiteral("MyUnix=/%p%3x%s%3d%n,total"),
                                       QStringLiteral("Other=%n")});
  auto t = ReadTemplateEntry();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "MyUnix");
  // Only the first list item counts: the text before '=' becomes the name and the rest, '%' codes
  // and comma included, becomes the definition.
  EXPECT_EQ(t->definition, "/%p%3x%s%3d%n,total");

  // Each entry with its terminator and one more: 509 + 2 + 1 bytes fit 512,
  // 510 + 2 + 1 do not.
  SetRegistry("Templates", QStringList{QString(508, 'a'), QStringLiteral("b")});
  EXPECT_TRUE(ReadTemplateEntry());
  SetRegistry("Templates", QStringList{QString(509, 'a'), QStringLiteral("b")});
  EXPECT_FALSE(ReadTemplateEntry());
}

TEST(HelpFilePathTest, ExtensionBecomesHlp) {
  // HelpFilePath replaces the program path's extension with .hlp, or adds .hlp when there is none;
  // the dot in the folder "t.1" is not taken as an extension.
  EXPECT_EQ(HelpFilePath("/usr/bin/Trelvo"), "/usr/bin/Trelvo.hlp");
  EXPECT_EQ(HelpFilePath("/opt/t.1/Trelvo.exe"), "/opt/t.1/Trelvo.hlp");
  EXPECT_EQ(HelpFilePath("/opt/t.1/Trelvo"), "/opt/t.1/Trelvo.hlp");
}

}  // namespace
}  // namespace trelvo::test
