/*
 * Tests the byte layout of the profile file and how reads and writes treat it. Record 0 holds the
 * most recent connection name, the firewall fields and the settings block, and each later record
 * of kRecordSize bytes holds one saved connection, found by name. Saving overwrites a name's
 * record in place or appends a new one, and deleting moves the last record into the gap and
 * shortens the file. Damaged or short files are read up to their last whole record. The save
 * helper goes through the Connect dialog's Save button, so the checks see only the bytes that
 * button writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "profile/profile_dialogs.h"
#include "profile_test_env.h"

namespace trelvo::test {
namespace {

// Each byte of a password field, terminator and padding included, is stored XORed with this value,
// so an empty field reads as all 0xA7.
constexpr std::uint8_t kScramble = 0xA7;

class ProfileFileTest : public ProfileTest {
 protected:
  // The Save button with the given fields.
  void save(const std::string& name, const std::string& host, const std::string& password = "",
            bool savePassword = false) {
    ConnectDialog dlg;
    InitConnectDialog(dlg);
    dlg.connectionName = name;
    dlg.hostName = host;
    // Each field gets a value that differs from the dialog defaults, so a field written at the
    // wrong offset shows up in the checks.
    dlg.hostTypeIndex = 9;  // VMS_MULTINET
    dlg.login = "smith";
    dlg.password = password;
    dlg.savePassword = savePassword;
    dlg.account = "acct";
    dlg.folder = "/pub";
    dlg.port = "2121";
    dlg.firewallUse = true;
    dlg.firewallModeIndex = kFirewallSocks5;
    ASSERT_TRUE(SaveProfile(dlg));
  }
  // Returns names in file order, unlike the dialog's sorted list.
  std::vector<std::string> savedNames() { return ListSavedConnections(); }
};

TEST_F(ProfileFileTest, FirstStartCreatesRecordZeroOwnerOnly) {
  createFile();
  std::string b = bytes();
  ASSERT_EQ(b.size(), kRecordSize);
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  // The file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(TextAt(b, 0), "My Connection");
  EXPECT_EQ(TextAt(b, 64), "");   // firewall host
  EXPECT_EQ(TextAt(b, 192), "");  // firewall login
  // Bytes 320 to 353 form the 34-byte firewall password field; when it is empty, each byte is 0
  // XOR 0xA7.
  for (std::size_t i = 320; i < 354; ++i)
    EXPECT_EQ(static_cast<std::uint8_t>(b[i]), kScramble) << "empty password byte " << i;
  EXPECT_EQ(Int32At(b, 356), 1080);

  EXPECT_EQ(Int32At(b, 0x170), 5);
  EXPECT_EQ(Int32At(b, 0x174), 5);
  EXPECT_EQ(b.substr(0x178, 10), "YYYYYYYYYY");
  // Built-in pane sizes, one 32-bit value per slot starting at 0x184.
  const std::int32_t panes[10] = {158, 302, 326, 302, 158, 0, 326, 0, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Int32At(b, 0x184 + 4 * i), panes[i]) << i;
  EXPECT_EQ(Int32At(b, 0x1AC), 0);
  EXPECT_EQ(Int32At(b, 0x1B4), 594);
  EXPECT_EQ(Int32At(b, 0x1B8), 400);
  EXPECT_EQ(Int32At(b, 0x1BC), -10);
  EXPECT_EQ(TextAt(b, 0x1BC + 28), "MS Sans Serif");
  // Everything after the face name, up to the end of the record, is zero.
  EXPECT_EQ(b.find_first_not_of('\0', 0x1FC), std::string::npos);
}

TEST_F(ProfileFileTest, SavedRecordHasEveryFieldAtItsOffset) {
  createFile();
  // Name and host are trimmed of surrounding spaces before they are stored.
  save("  Work  ", "  ftp.example.com ", "s3cret", true);
  std::string b = bytes();
  ASSERT_EQ(b.size(), 2 * kRecordSize);
  std::string r = b.substr(kRecordSize);
  EXPECT_EQ(TextAt(r, 0), "Work");
  EXPECT_EQ(TextAt(r, 64), "ftp.example.com");
  EXPECT_EQ(TextAt(r, 192), "VMS_MULTINET");
  EXPECT_EQ(TextAt(r, 222), "smith");
  EXPECT_EQ(TextAt(r, 384), "acct");
  EXPECT_EQ(TextAt(r, 512), "/pub");
  EXPECT_EQ(Int32At(r, 644), 2121);
  EXPECT_EQ(r[652], 'Y');
  EXPECT_EQ(r[653], 1);
  // The password field is scrambled as a whole, terminator included.
  const std::string plain = "s3cret";
  // The profile password field is 34 bytes at offset 350; "s3cret" is six bytes, so bytes 6 to 33
  // hold 0 XOR 0xA7.
  for (std::size_t i = 0; i < 34; ++i) {
    std::uint8_t expected =
        (i < plain.size() ? static_cast<std::uint8_t>(plain[i]) : 0) ^ kScramble;
    EXPECT_EQ(static_cast<std::uint8_t>(r[350 + i]), expected) << i;
  }
  EXPECT_EQ(TextAt(b, 0), "Work");  // most recent connection
}

// "Use MLSD when offered" lives in a byte that older files left at 0: their
// connections read as on.
TEST_F(ProfileFileTest, MlsdSettingIsKeptAndOlderRecordsReadAsOn) {
  // A record of all zeros decodes with useMlsd on.
  EXPECT_TRUE(DecodeProfile(Record{}).useMlsd);
  createFile();
  for (bool use : {false, true}) {
    ConnectDialog dlg;
    InitConnectDialog(dlg);
    dlg.connectionName = "Broken";
    dlg.hostName = "ftp.example.com";
    dlg.useMlsd = use;
    ASSERT_TRUE(SaveProfile(dlg));
    // Off is stored as 'N' in the kNoMachineListing byte and on as zero; saving "Broken" twice
    // reuses record 1, so the byte is read at kRecordSize plus that offset both times.
    EXPECT_EQ(bytes()[kRecordSize + profile_field::kNoMachineListing], use ? '\0' : 'N');
    ConnectDialog shown;
    InitConnectDialog(shown);
    ShowProfile(shown, "Broken");
    EXPECT_EQ(shown.useMlsd, use);
  }
}

TEST_F(ProfileFileTest, SavingAgainOverwritesInPlace) {
  createFile();
  save("A", "one.example");
  save("B", "two.example");
  // Saving A again rewrites record 1 in place: the file stays three records long and B keeps
  // record 2.
  save("A", "three.example");
  std::string b = bytes();
  ASSERT_EQ(b.size(), 3 * kRecordSize);
  EXPECT_EQ(TextAt(b, kRecordSize + 64), "three.example");
  EXPECT_EQ(TextAt(b, 2 * kRecordSize + 64), "two.example");
  EXPECT_EQ(savedNames(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ProfileFileTest, DeleteMovesLastRecordIntoTheGap) {
  createFile();
  // Three profiles after record 0 make four records.
  for (const char* n : {"A", "B", "C"}) save(n, std::string(n) + ".example");
  ConnectDialog dlg;
  InitConnectDialog(dlg);
  dlg.connectionName = "A";
  DeleteProfile(dlg);
  // Deleting A copies C into A's slot and drops the last record, so the file shrinks to three
  // records and the file order is C, B.
  EXPECT_EQ(bytes().size(), 3 * kRecordSize);
  EXPECT_EQ(savedNames(), (std::vector<std::string>{"C", "B"}));
  // The dialog's list stays sorted, and B, now at A's former list position, is selected and shown.
  EXPECT_EQ(dlg.connectionNames, (std::vector<std::string>{"B", "C"}));
  // The same list position is selected and shown.
  EXPECT_EQ(dlg.connectionName, "B");
  EXPECT_EQ(dlg.hostName, "B.example");

  dlg.connectionName = "C";
  DeleteProfile(dlg);
  dlg.connectionName = "B";
  DeleteProfile(dlg);
  // With every profile gone, only record 0 remains.
  EXPECT_EQ(bytes().size(), kRecordSize);
  EXPECT_TRUE(dlg.connectionNames.empty());

  dlg.connectionName = "B";
  // Deleting a name that is not in the file changes nothing and reports it.
  DeleteProfile(dlg);
  EXPECT_EQ(prompts.texts().back(), "Unable to delete, record not found in settings file");
}

TEST_F(ProfileFileTest, LongTextsAreCutToTheirFields) {
  createFile();
  ConnectDialog dlg;
  InitConnectDialog(dlg);
  dlg.connectionName = std::string(100, 'n');
  dlg.hostName = std::string(300, 'h');
  dlg.login = std::string(300, 'l');
  dlg.account = std::string(300, 'a');
  dlg.folder = std::string(300, 'f');
  ASSERT_TRUE(SaveProfile(dlg));
  std::string r = bytes().substr(kRecordSize);
  // The name is cut to 63 characters, and host, login, account and folder to 127 each; the host
  // type left untouched stays UNIX.
  EXPECT_EQ(TextAt(r, 0), std::string(63, 'n'));
  EXPECT_EQ(TextAt(r, 64), std::string(127, 'h'));
  EXPECT_EQ(TextAt(r, 222), std::string(127, 'l'));
  EXPECT_EQ(TextAt(r, 384), std::string(127, 'a'));
  EXPECT_EQ(TextAt(r, 512), std::string(127, 'f'));
  EXPECT_EQ(TextAt(r, 192), "UNIX");
}

TEST_F(ProfileFileTest, DamagedFilesCountUnreadableRecordsAsMissing) {
  // A file cut in the middle of its second profile: the first still opens.
  createFile();
  save("Whole", "whole.example");
  save("Cut", "cut.example");
  // At 2*kRecordSize+300 bytes, record 2 is incomplete, so only record 1, "Whole", is listed.
  std::filesystem::resize_file(path(), 2 * kRecordSize + 300);
  EXPECT_EQ(savedNames(), std::vector<std::string>{"Whole"});
  // Saving a new name replaces the broken tail with a whole record.
  save("New", "new.example");
  EXPECT_EQ(bytes().size(), 3 * kRecordSize);
  EXPECT_EQ(savedNames(), (std::vector<std::string>{"Whole", "New"}));

  // Random bytes without terminators: names are cut at 63 characters.
  std::mt19937 random(7);
  std::string garbage(3 * kRecordSize + 17, '\0');
  // The bytes run from 1 to 255 and are never zero, so no text field has a terminator;
  // 3*kRecordSize + 17 bytes hold record 0 and two whole profile records, and the 17 extra bytes
  // are ignored.
  for (char& c : garbage) c = static_cast<char>(random() % 255 + 1);
  dir.write("Trelvo.WRK", garbage);
  std::vector<std::string> names = savedNames();
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& n : names) EXPECT_EQ(n.size(), 63u);
  ConnectDialog dlg;
  InitConnectDialog(dlg);
  // With random bytes in record 0, the dialog still selects "My Connection".
  EXPECT_EQ(dlg.connectionName, "My Connection");
  ShowProfile(dlg, names[0]);
  // Shown fields stay within their field sizes: at most 127 characters of host and 33 of password.
  EXPECT_LE(dlg.hostName.size(), 127u);
  EXPECT_LE(dlg.password.size(), 33u);

  // A file shorter than one record holds no profiles; a profile saved into
  // it still goes after record 0, never over it.
  dir.write("Trelvo.WRK", std::string(500, 'x'));
  EXPECT_TRUE(savedNames().empty());
  save("Short", "short.example");
  EXPECT_EQ(bytes().size(), 2 * kRecordSize);
  EXPECT_EQ(TextAt(bytes(), kRecordSize + 64), "short.example");
  EXPECT_EQ(savedNames(), std::vector<std::string>{"Short"});
}

TEST_F(ProfileFileTest, MissingFileIsReportedWithItsName) {
  // With no file at all, listing shows nothing and reports one message naming the path, with the
  // program's caption and a stop icon.
  EXPECT_TRUE(savedNames().empty());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text,
            "Unable to open file  for saving initial settings : " + path());
  EXPECT_EQ(prompts.messages[0].caption, "Kalvenor FTP Client");
  EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
}

}  // namespace
}  // namespace trelvo::test
