// The TLS mode of saved connections, kept in a side file beside the profile
// file: carried by the Connect dialog's Save, Delete, Show and Connect, the
// port that follows the mode, and side files that are missing, damaged or
// hostile.
#include "profile/profile_tls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "profile/profile_dialogs.h"
#include "profile_test_env.h"

namespace trelvo::test {
namespace {

class ProfileTlsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    createFile();
    InitConnectDialog(dlg);
  }
  bool save(const std::string& name, TlsMode mode) {
    dlg.connectionName = name;
    dlg.hostName = "host.example";
    dlg.tlsMode = mode;
    return SaveProfile(dlg);
  }
  std::string sidePath() const { return path() + ".tls"; }
  bool sideExists() const { return std::filesystem::exists(sidePath()); }

  ConnectDialog dlg;
};

TEST_F(ProfileTlsTest, SaveShowRenameAndDeleteCarryTheMode) {
  EXPECT_EQ(TlsModeFilePath(), sidePath());
  ASSERT_TRUE(save("plain one", TlsMode::kPlain));
  // Nobody who keeps to plain FTP gets a side file.
  EXPECT_FALSE(sideExists());

  ASSERT_TRUE(save("Work %20 ftps", TlsMode::kExplicit));
  ASSERT_TRUE(save("maybe", TlsMode::kExplicitIfOffered));
  ASSERT_TRUE(save("old name", TlsMode::kImplicit));
  ASSERT_TRUE(sideExists());
  struct stat st {};
  ASSERT_EQ(::stat(sidePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The profile records are untouched by it.
  EXPECT_EQ(bytes().size(), 5 * kRecordSize);

  ConnectDialog again;
  InitConnectDialog(again);
  struct Case {
    const char* name;
    TlsMode mode;
  };
  for (const Case& c :
       {Case{"plain one", TlsMode::kPlain}, Case{"Work %20 ftps", TlsMode::kExplicit},
        Case{"maybe", TlsMode::kExplicitIfOffered}, Case{"old name", TlsMode::kImplicit}}) {
    ShowProfile(again, c.name);
    EXPECT_EQ(again.tlsMode, c.mode) << c.name;
  }

  // Renamed: saved under a new name, the old one deleted.
  ASSERT_TRUE(save("new name", TlsMode::kImplicit));
  dlg.connectionName = "old name";
  DeleteProfile(dlg);
  EXPECT_EQ(StoredTlsMode("old name"), TlsMode::kPlain);
  EXPECT_EQ(StoredTlsMode("new name"), TlsMode::kImplicit);
  EXPECT_EQ(StoredTlsMode("Work %20 ftps"), TlsMode::kExplicit);

  // Saved again as plain: its line goes; the last one gone takes the file.
  ASSERT_TRUE(save("maybe", TlsMode::kPlain));
  EXPECT_EQ(StoredTlsMode("maybe"), TlsMode::kPlain);
  for (const char* name : {"new name", "Work %20 ftps"}) {
    dlg.connectionName = name;
    DeleteProfile(dlg);
  }
  EXPECT_FALSE(sideExists());
  EXPECT_TRUE(prompts.messages.empty()) << prompts.texts().front();
}

TEST_F(ProfileTlsTest, ConnectCarriesTheModeAndThePortFollowsIt) {
  // The port moves only while it is the standard port of the mode left (a
  // 990 typed for plain FTP is the user's and stays).
  struct Step {
    const char* portBefore;
    TlsMode chosen;
    const char* portAfter;
  };
  const Step steps[] = {
      {"21", TlsMode::kExplicit, "21"},     {"21", TlsMode::kImplicit, "990"},
      {"990", TlsMode::kImplicit, "990"},   {"990", TlsMode::kExplicitIfOffered, "21"},
      {"2121", TlsMode::kImplicit, "2121"}, {"2121", TlsMode::kPlain, "2121"},
      {"990", TlsMode::kImplicit, "990"},   {"bad", TlsMode::kPlain, "bad"},
  };
  for (const Step& s : steps) {
    dlg.port = s.portBefore;
    SelectTlsMode(dlg, s.chosen);
    EXPECT_EQ(dlg.port, s.portAfter) << s.portBefore << " -> " << TlsModeKeyword(s.chosen);
    EXPECT_EQ(dlg.tlsMode, s.chosen);
  }

  dlg.connectionName = "Secure";
  dlg.hostName = "ftps.example";
  dlg.port = "21";
  dlg.tlsMode = TlsMode::kPlain;
  SelectTlsMode(dlg, TlsMode::kImplicit);
  ConnectParameters out;
  ASSERT_TRUE(ConnectDialogOk(dlg, out));
  EXPECT_EQ(out.tlsMode, TlsMode::kImplicit);
  EXPECT_EQ(out.port, 990);
  // A new name from the Connect button is written with its mode.
  EXPECT_EQ(StoredTlsMode("Secure"), TlsMode::kImplicit);

  // An existing one is not rewritten by the Connect button: the mode
  // chosen holds for this connection only.
  SelectTlsMode(dlg, TlsMode::kExplicit);
  ASSERT_TRUE(ConnectDialogOk(dlg, out));
  EXPECT_EQ(out.tlsMode, TlsMode::kExplicit);
  EXPECT_EQ(out.port, 21);
  EXPECT_EQ(StoredTlsMode("Secure"), TlsMode::kImplicit);
}

TEST_F(ProfileTlsTest, DamagedOrHostileSideFilesMeanPlain) {
  EXPECT_EQ(StoredTlsMode("anything"), TlsMode::kPlain);

  const std::string longName(63, 'n');
  const std::string tooLong(64, 'n');
  std::string text =
      "# comment\n"
      "explicit good\n"
      "implicit crlf\r\n"
      "EXPLICIT upper keyword\n"
      "tls unknown keyword\n"
      "explicit\n"
      "explicit \n"
      "explicit bad%2escape%\n"
      "explicit bad%zzescape\n"
      "explicit nul%00inside\n"
      "explicit raw\ttab\n"
      "implicit percent%25and%0Aline\n"
      "explicit " +
      longName + "\nexplicit " + tooLong +
      "\n"
      "explicit twice\n"
      "plain twice\n" +
      std::string("\x01\xff\xfe binary\n", 11) + "explicit " + std::string(100000, 'x') + "\n";
  dir.write("Trelvo.WRK.tls", text);

  const std::map<std::string, TlsMode> expected{
      {"good", TlsMode::kExplicit},
      {"crlf", TlsMode::kImplicit},
      {"percent%and\nline", TlsMode::kImplicit},
      {longName, TlsMode::kExplicit},
      {"twice", TlsMode::kPlain},
  };
  EXPECT_EQ(ParseTlsModes(text), expected);
  EXPECT_EQ(StoredTlsMode("good"), TlsMode::kExplicit);
  EXPECT_EQ(StoredTlsMode("upper keyword"), TlsMode::kPlain);
  EXPECT_EQ(StoredTlsMode("raw\ttab"), TlsMode::kPlain);

  // The next change writes back what could be read, in the file's own
  // spelling, and the names that need it escaped.
  ASSERT_TRUE(StoreTlsMode("another", TlsMode::kExplicitIfOffered));
  const std::string rewritten = dir.read("Trelvo.WRK.tls");
  EXPECT_EQ(rewritten.substr(rewritten.find('\n') + 1),
            "explicit-if-offered another\nimplicit crlf\nexplicit good\nexplicit " + longName +
                "\nimplicit percent%25and%0Aline\n");
  EXPECT_EQ(ParseTlsModes(rewritten).size(), 5u);

  // A file far too large is read up to a whole line near its limit.
  std::string huge;
  for (int i = 0; huge.size() < (3u << 20); ++i) huge += "explicit name" + std::to_string(i) + "\n";
  dir.write("Trelvo.WRK.tls", huge);
  EXPECT_EQ(StoredTlsMode("name0"), TlsMode::kExplicit);
  EXPECT_EQ(StoredTlsMode("name200000"), TlsMode::kPlain);
}

TEST_F(ProfileTlsTest, ASideFileThatCannotBeReadIsLeftAloneAndReported) {
  // A folder where the file belongs: it can be opened but not read.
  std::filesystem::create_directory(sidePath());
  EXPECT_EQ(StoredTlsMode("x"), TlsMode::kPlain);
  EXPECT_FALSE(save("x", TlsMode::kExplicit));
  EXPECT_EQ(prompts.texts().back(),
            "Unable to open file  for saving initial settings : " + sidePath());
  EXPECT_TRUE(std::filesystem::is_directory(sidePath()));
}

}  // namespace
}  // namespace trelvo::test
