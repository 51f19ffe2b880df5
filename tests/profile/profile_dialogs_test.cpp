/*
 * Tests the Connect and Firewall dialog logic, which works on plain ConnectDialog and
 * FirewallDialog structs instead of windows. InitConnectDialog fills the host-type and
 * connection-name lists from the profile file, and ShowProfile loads one saved record into the
 * fields. SaveProfile, DeleteProfile and ConnectDialogOk check the fields in a fixed order before
 * they write records or fill ConnectParameters. Refusals show up in the scripted prompts' messages
 * and the dialog's focus field, and file effects in the raw bytes of the profile file.
 */
#include "profile/profile_dialogs.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include "profile_test_env.h"

namespace trelvo::test {
namespace {

class ProfileDialogsTest : public ProfileTest {
 protected:
  // Every test starts from a file that holds only record 0, with the dialog initialised from it.
  void SetUp() override {
    ProfileTest::SetUp();
    createFile();
    InitConnectDialog(dlg);
  }
  // Fills the four fields every save needs; login and password stay fixed, so only name and host
  // vary between saves.
  void fill(const std::string& name, const std::string& host) {
    dlg.connectionName = name;
    dlg.hostName = host;
    dlg.login = "smith";
    dlg.password = "pw";
  }
  ConnectDialog dlg;
};

TEST_F(ProfileDialogsTest, StartSelectsMyConnectionOrShowsTheRecentProfile) {
  // There are twenty-one built-in host types, with UNIX selected; the server button stays off
  // until a firewall mode that uses it is chosen.
  EXPECT_EQ(dlg.hostTypes.size(), 21u);
  EXPECT_EQ(dlg.hostTypes[dlg.hostTypeIndex], "UNIX");
  EXPECT_FALSE(dlg.serverButtonEnabled);
  // Record 0 starts out named "My Connection", so that is the only entry and the one selected.
  EXPECT_EQ(dlg.connectionNames, std::vector<std::string>{"My Connection"});
  EXPECT_EQ(dlg.connectionName, "My Connection");

  fill("zeta", "z.example");
  dlg.hostTypeIndex = 20;
  dlg.firewallUse = true;
  dlg.firewallModeIndex = kFirewallSocks5;
  ASSERT_TRUE(SaveProfile(dlg));
  fill("Alpha", "a.example");
  dlg.firewallUse = false;
  ASSERT_TRUE(SaveProfile(dlg));
  fill("beta", "b.example");
  ASSERT_TRUE(SaveProfile(dlg));

  ConnectDialog again;
  InitConnectDialog(again);
  // Sorted like the drop-down list, without regard to case.
  EXPECT_EQ(again.connectionNames, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  // Record 0 follows the last profile saved, so a fresh dialog selects "beta" and shows its host.
  EXPECT_EQ(again.connectionName, "beta");
  EXPECT_EQ(again.hostName, "b.example");

  // zeta was saved with host type index 20, the firewall on and SOCKS5, which turns on both the
  // mode list and the server button; its port shows "21" because fill never set one, so the
  // dialog's initial value was saved.
  ShowProfile(again, "zeta");
  EXPECT_EQ(again.hostTypes[again.hostTypeIndex], "WINDOWS_NT");
  EXPECT_TRUE(again.firewallUse);
  EXPECT_TRUE(again.modeListEnabled);
  EXPECT_TRUE(again.serverButtonEnabled);
  EXPECT_EQ(again.port, "21");
}

TEST_F(ProfileDialogsTest, HostTypeKeywordSelectsFirstEntryBeginningWithIt) {
  // The Templates value adds its first entry's name after the built-in types, giving 22 host
  // types.
  QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo"))
      .setValue(QStringLiteral("Templates"),
                QStringList{QStringLiteral("MyUnix=/%p%3x%s%3d%n,total")});
  InitConnectDialog(dlg);
  ASSERT_EQ(dlg.hostTypes.size(), 22u);
  EXPECT_EQ(dlg.hostTypes.back(), "MyUnix");

  struct Case {
    const char* stored;
    const char* selected;
  };
  // Stored keywords are matched without regard to case: "vms_ucx_2" selects "VMS_UCX_2", "VMS_UCX"
  // selects itself ahead of "VMS_UCX_2", and "IBM_MVS" selects "IBM_MVS_2".
  const Case cases[] = {{"VMS_UCX", "VMS_UCX"},
                        {"vms_ucx_2", "VMS_UCX_2"},
                        {"unix", "UNIX"},
                        {"IBM_MVS", "IBM_MVS_2"},
                        {"MyUnix", "MyUnix"}};
  for (const Case& c : cases) {
    Profile p;
    p.name = "P";
    p.host = "h";
    p.hostType = c.stored;
    Record r;
    // Each case overwrites record 1 directly, so ShowProfile always reads the same "P" record with
    // a new keyword.
    EncodeProfile(p, r);
    {
      ProfileFile file(path(), ProfileFile::Mode::ReadWrite);
      ASSERT_TRUE(file.writeRecord(1, r));
    }
    ShowProfile(dlg, "P");
    EXPECT_EQ(dlg.hostTypes[dlg.hostTypeIndex], c.selected) << c.stored;
  }
}

TEST_F(ProfileDialogsTest, SaveButtonChecksNameHostAndPassword) {
  // Names and hosts made only of spaces count as blank; each refusal names the field and moves
  // focus to it.
  fill("   ", "h");
  EXPECT_FALSE(SaveProfile(dlg));
  EXPECT_EQ(prompts.texts().back(), "Please enter configuration name");
  EXPECT_EQ(dlg.focus, ConnectField::ConnectionName);

  fill("N", "  ");
  EXPECT_FALSE(SaveProfile(dlg));
  EXPECT_EQ(prompts.texts().back(), "Please give a remote Host Name");
  EXPECT_EQ(dlg.focus, ConnectField::HostName);

  fill("N", "h");
  // "30001" is refused with focus on the port, and the file stays one record long because nothing
  // was written.
  dlg.port = "30001";
  EXPECT_FALSE(SaveProfile(dlg));
  EXPECT_EQ(dlg.focus, ConnectField::Port);
  EXPECT_EQ(bytes().size(), kRecordSize);

  dlg.port = "21";
  // 40 characters are cut to 29 with a warning, and the save still succeeds.
  dlg.password = std::string(40, 'p');
  dlg.savePassword = true;
  ASSERT_TRUE(SaveProfile(dlg));
  EXPECT_EQ(prompts.texts().back(), "Password too long, only 29 characters saved");
  ShowProfile(dlg, "N");
  EXPECT_EQ(dlg.password, std::string(29, 'p'));

  // Without savePassword, the record holds no password and the flag byte at offset 652 of the
  // profile record is 'N'.
  dlg.savePassword = false;
  ASSERT_TRUE(SaveProfile(dlg));
  ShowProfile(dlg, "N");
  EXPECT_EQ(dlg.password, "");
  EXPECT_EQ(bytes()[kRecordSize + 652], 'N');
}

TEST_F(ProfileDialogsTest, ConnectButtonChecksInOrderAndSavesNewNames) {
  std::vector<std::string> added;
  dlg.onProfileAdded = [&](const std::string& n) { added.push_back(n); };
  ConnectParameters out;

  fill("New", "host.example");
  // The checks run in order: a blank capture file is caught before a blank host, and a blank host
  // before a missing name.
  dlg.capture = true;
  dlg.captureFile = "  ";
  EXPECT_FALSE(ConnectDialogOk(dlg, out));
  EXPECT_EQ(prompts.texts().back(), "Capture file name cannot be blank");
  EXPECT_EQ(dlg.focus, ConnectField::CaptureFile);
  dlg.capture = false;

  dlg.hostName = " ";
  EXPECT_FALSE(ConnectDialogOk(dlg, out));
  EXPECT_EQ(prompts.texts().back(), "Please give a remote Host Name");

  dlg.hostName = " host.example ";
  dlg.connectionName = "";
  // An empty name asks a Yes/No question. No cancels and returns focus to the name; Yes connects
  // with the trimmed host but writes nothing, so the file stays one record long.
  prompts.answers = {Answer::No};
  EXPECT_FALSE(ConnectDialogOk(dlg, out));
  EXPECT_EQ(prompts.texts().back(),
            "Connection name not entered, ok to connect without saving recent connection history?");
  EXPECT_EQ(prompts.messages.back().buttons, Buttons::YesNo);
  EXPECT_EQ(dlg.focus, ConnectField::ConnectionName);
  prompts.answers = {Answer::Yes};
  EXPECT_TRUE(ConnectDialogOk(dlg, out));
  EXPECT_EQ(out.hostName, "host.example");
  EXPECT_EQ(bytes().size(), kRecordSize);

  // A new name is written (so the name now listed opens), never with the
  // password; the most recent name follows it.
  dlg.connectionName = "New";
  // hostTypeIndex 2 gives out.hostType 1, so the list position and the host type number are
  // different values.
  dlg.hostTypeIndex = 2;  // ULTRIX
  dlg.firewallUse = true;
  dlg.firewallModeIndex = kFirewallPassive;
  dlg.capture = true;
  dlg.captureFile = "/tmp/cap.txt";
  ASSERT_TRUE(ConnectDialogOk(dlg, out));
  EXPECT_EQ(out.connectionName, "New");
  // The password reaches the connection parameters even though the record written for the new name
  // leaves it out.
  EXPECT_EQ(out.password, "pw");
  EXPECT_EQ(out.hostType, 1);
  EXPECT_EQ(out.hostTypeKeyword, "ULTRIX");
  EXPECT_EQ(out.firewallMode, kFirewallPassive);
  EXPECT_TRUE(out.captureRequested);
  EXPECT_EQ(out.captureFile, "/tmp/cap.txt");
  EXPECT_EQ(added, std::vector<std::string>{"New"});
  std::string b = bytes();
  // The new name adds record 1, record 0 now names "New" as the most recent, and onProfileAdded is
  // called once with it.
  ASSERT_EQ(b.size(), 2 * kRecordSize);
  EXPECT_EQ(TextAt(b, 0), "New");
  EXPECT_EQ(b[kRecordSize + 652], 'N');
  ShowProfile(dlg, "New");
  EXPECT_EQ(dlg.password, "");

  // An existing record is not rewritten by the Connect button.
  dlg.hostName = "changed.example";
  // With "New" already saved, Connect leaves its record alone: the stored host is still
  // host.example and no second added call happens.
  ASSERT_TRUE(ConnectDialogOk(dlg, out));
  EXPECT_EQ(TextAt(bytes(), kRecordSize + 64), "host.example");
  EXPECT_EQ(added.size(), 1u);
}

TEST_F(ProfileDialogsTest, FirewallControlsFollowUseAndMode) {
  // Turning the firewall on enables the mode list and picks passive, which leaves the server
  // button off; SOCKS5 enables the button, and turning the firewall off disables both again.
  SetFirewallUse(dlg, true);
  EXPECT_TRUE(dlg.modeListEnabled);
  EXPECT_EQ(dlg.firewallModeIndex, kFirewallPassive);
  EXPECT_FALSE(dlg.serverButtonEnabled);
  SelectFirewallMode(dlg, kFirewallSocks5);
  EXPECT_TRUE(dlg.serverButtonEnabled);
  SetFirewallUse(dlg, false);
  EXPECT_FALSE(dlg.modeListEnabled);
  EXPECT_FALSE(dlg.serverButtonEnabled);
}

TEST_F(ProfileDialogsTest, FirewallDialogStoresRecordZero) {
  FirewallDialog fw;
  // On a fresh file the firewall fields come from record 0's defaults: port 1080 and an empty
  // password.
  ASSERT_TRUE(InitFirewallDialog(fw));
  EXPECT_EQ(fw.port, "1080");
  EXPECT_EQ(fw.password, "");

  fw.host = "socks.example";
  fw.login = "proxyuser";
  // The 50-character password is cut to fit the 34-byte field, leaving 33 characters plus a
  // terminator; the whole field is stored scrambled, so the terminator's byte at 353 reads 0xA7.
  fw.password = std::string(50, 'x');
  fw.port = "1081";
  fw.savePassword = true;
  ASSERT_TRUE(SaveFirewallDialog(fw));
  std::string b = bytes();
  EXPECT_EQ(TextAt(b, 64), "socks.example");
  EXPECT_EQ(TextAt(b, 192), "proxyuser");
  EXPECT_EQ(Int32At(b, 356), 1081);
  EXPECT_EQ(b[360], 'Y');
  EXPECT_EQ(static_cast<std::uint8_t>(b[353]), 0xA7);  // terminator kept inside the field
  // The settings block of record 0 is untouched and keeps its default of 5.
  EXPECT_EQ(Int32At(b, 0x170), 5);                     // settings untouched

  FirewallDialog back;
  ASSERT_TRUE(InitFirewallDialog(back));
  EXPECT_EQ(back.password, std::string(33, 'x'));
  EXPECT_TRUE(back.savePassword);

  // Clearing savePassword and saving again empties the stored password and writes 'N' at byte 360.
  back.savePassword = false;
  ASSERT_TRUE(SaveFirewallDialog(back));
  FirewallDialog cleared;
  ASSERT_TRUE(InitFirewallDialog(cleared));
  EXPECT_EQ(cleared.password, "");
  EXPECT_EQ(bytes()[360], 'N');
}

}  // namespace
}  // namespace trelvo::test
