// Saved passwords against a real Secret Service: GNOME Keyring on a session
// bus of the test's own, in a temporary home (with_keyring.sh), or with no
// bus at all, or with the keyring daemon stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "profile/profile_dialogs.h"
#include "profile/saved_passwords.h"
#include "keyring/desktop_keyring.h"
#include "profile_test_env.h"
#include "support/command_run.h"
#include "support/server_process.h"

namespace trelvo::test {
namespace {

// What secret-tool finds in the keyring for the program's key.
std::optional<std::string> SecretToolLookup(const std::string& key) {
  CommandRun run = RunCommand("secret-tool lookup server Trelvo user '" + key + "' 2>/dev/null");
  if (run.status != 0) return std::nullopt;
  return run.output;
}

// The 34 bytes of an empty password field, as the file keeps them.
std::string ScrambledEmpty() {
  std::uint8_t field[profile_field::kPasswordWidth] = {};
  ScramblePasswordField(field, sizeof field);
  return std::string(reinterpret_cast<const char*>(field), sizeof field);
}

class KeyringTest : public ProfileTest {
 protected:
  void SetUp() override {
    // Only with_keyring.sh gives the test a keyring and a home of its own.
    if (!std::getenv("TRELVO_TEST_KEYRING")) GTEST_SKIP() << "run through with_keyring.sh";
    ProfileTest::SetUp();
    keyring = OpenDesktopKeyring(std::chrono::seconds(5));
    Install(keyring.get());
    createFile();
  }

  void Install(SecretStore* secrets) {
    ProgramSeams seams;
    seams.prompts = &prompts;
    seams.secrets = secrets;
    InstallSeams(std::move(seams));
  }

  // The Connect dialog's Save with "Save Password" on.
  bool SaveConnection(const std::string& name, const std::string& password) {
    ConnectDialog dlg;
    InitConnectDialog(dlg);
    dlg.connectionName = name;
    dlg.hostName = "127.0.0.1";
    dlg.login = "alice";
    dlg.password = password;
    dlg.savePassword = true;
    return SaveProfile(dlg);
  }

  std::string ShownPassword(const std::string& name) {
    ConnectDialog dlg;
    InitConnectDialog(dlg);
    ShowProfile(dlg, name);
    return dlg.password;
  }

  // The raw password field of record `index`.
  std::string FieldBytes(std::size_t index, std::size_t offset) const {
    return bytes().substr(index * kRecordSize + offset, profile_field::kPasswordWidth);
  }

  std::unique_ptr<SecretStore> keyring;
};

using SecretService = KeyringTest;

TEST_F(SecretService, StoresLoadsAndRemovesItems) {
  struct Row {
    const char* key;
    std::string secret;
    bool text;  // readable as text with secret-tool
  };
  const Row rows[] = {
      {"connection/plain", "s3cret", true},
      {"connection/Ünïcode name", "pässwörd with blanks ", true},
      {"connection/latin1", std::string("caf\xE9\x01\xFF", 6), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(keyring->store(row.key, row.secret).result, SecretResult::kOk);
    SecretAnswer loaded = keyring->load(row.key);
    EXPECT_EQ(loaded.result, SecretResult::kOk);
    EXPECT_EQ(loaded.secret, row.secret);
    if (row.text) EXPECT_EQ(SecretToolLookup(row.key), row.secret);
    EXPECT_EQ(keyring->remove(row.key).result, SecretResult::kOk);
    EXPECT_EQ(keyring->load(row.key).result, SecretResult::kNotFound);
    EXPECT_EQ(SecretToolLookup(row.key), std::nullopt);
  }
}

TEST_F(SecretService, SavedPasswordsLiveInTheKeyringOnly) {
  ASSERT_TRUE(SaveConnection("Site A", "s3cret"));
  EXPECT_EQ(FieldBytes(1, profile_field::kPassword), ScrambledEmpty());
  EXPECT_EQ(bytes()[kRecordSize + profile_field::kSavePassword], 'Y');
  EXPECT_EQ(SecretToolLookup("connection/Site A"), "s3cret");
  EXPECT_EQ(ShownPassword("Site A"), "s3cret");
  std::optional<Profile> site = ReadSavedConnection("Site A", keyring.get());
  ASSERT_TRUE(site);
  EXPECT_EQ(site->password, "s3cret");

  // The firewall's password the same way.
  FirewallDialog fw;
  ASSERT_TRUE(InitFirewallDialog(fw));
  fw.password = "fw-pass";
  fw.savePassword = true;
  ASSERT_TRUE(SaveFirewallDialog(fw));
  EXPECT_EQ(FieldBytes(0, record0_field::kFirewallPassword), ScrambledEmpty());
  EXPECT_EQ(SecretToolLookup("firewall"), "fw-pass");
  FirewallDialog again;
  ASSERT_TRUE(InitFirewallDialog(again));
  EXPECT_EQ(again.password, "fw-pass");

  // Saving without "Save Password", or deleting, drops the item.
  ConnectDialog dlg;
  InitConnectDialog(dlg);
  ShowProfile(dlg, "Site A");
  dlg.savePassword = false;
  ASSERT_TRUE(SaveProfile(dlg));
  EXPECT_EQ(SecretToolLookup("connection/Site A"), std::nullopt);
  ASSERT_TRUE(SaveConnection("Site B", "b-pass"));
  EXPECT_EQ(SecretToolLookup("connection/Site B"), "b-pass");
  dlg.connectionName = "Site B";
  DeleteProfile(dlg);
  EXPECT_EQ(SecretToolLookup("connection/Site B"), std::nullopt);
  EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
}

TEST_F(SecretService, PasswordsInTheFileMoveIntoTheKeyring) {
  // A file written before keyrings were used: scrambled passwords.
  {
    ProfileFile file(path(), ProfileFile::Mode::ReadWrite);
    Record r0;
    ASSERT_TRUE(file.readRecord(0, r0));
    r0.setByte(record0_field::kFirewallSavePassword, 'Y');
    r0.setPassword(record0_field::kFirewallPassword, "fw-old");
    ASSERT_TRUE(file.writeRecord(0, r0));
    const Profile profiles[] = {
        {"Old A", "a.example", "UNIX", "u", "pass-a", "", "", 21, 'Y'},
        {"Old B", "b.example", "UNIX", "u", "", "", "", 21, 'N'},
        {"Old C", "c.example", "UNIX", "u", "pass-c", "", "", 21, 'Y'},
    };
    for (std::size_t i = 0; i < std::size(profiles); ++i) {
      Record r;
      EncodeProfile(profiles[i], r);
      ASSERT_TRUE(file.writeRecord(i + 1, r));
    }
  }
  ASSERT_NE(FieldBytes(1, profile_field::kPassword), ScrambledEmpty());

  EXPECT_EQ(MoveSavedPasswordsToKeyring(keyring.get()), 3);
  EXPECT_EQ(FieldBytes(0, record0_field::kFirewallPassword), ScrambledEmpty());
  for (std::size_t i : {1, 2, 3})
    EXPECT_EQ(FieldBytes(i, profile_field::kPassword), ScrambledEmpty());
  EXPECT_EQ(bytes()[kRecordSize + profile_field::kSavePassword], 'Y');
  EXPECT_EQ(SecretToolLookup("firewall"), "fw-old");
  EXPECT_EQ(SecretToolLookup("connection/Old A"), "pass-a");
  EXPECT_EQ(SecretToolLookup("connection/Old B"), std::nullopt);
  EXPECT_EQ(SecretToolLookup("connection/Old C"), "pass-c");
  EXPECT_EQ(ShownPassword("Old C"), "pass-c");
  // Nothing is left to move at the next start.
  EXPECT_EQ(MoveSavedPasswordsToKeyring(keyring.get()), 0);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(SecretService, CliOpensASavedConnectionWithItsPassword) {
  TempDir remote;
  remote.write("hello.txt", "hi\r\n");
  ServerProcess server(FtpServerCommand({"--root", remote.str(), "--user", "bob:k3y-pass"}));
  ASSERT_TRUE(server.ok());
  // Saved as the window saves it (the dialog keeps ports to 30000; the
  // server's may be higher).
  {
    ProfileFile file(path(), ProfileFile::Mode::ReadWrite);
    Profile p{"My Server", "127.0.0.1", "UNIX", "bob", "", "", "", server.port(), 'Y'};
    Record r;
    EncodeProfile(p, r);
    KeepSavedPassword(r, profile_field::kPassword, ConnectionSecretKey(p.name), "k3y-pass",
                      keyring.get());
    ASSERT_TRUE(file.writeRecord(1, r));
  }
  ASSERT_EQ(SecretToolLookup("connection/My Server"), "k3y-pass");
  ASSERT_EQ(FieldBytes(1, profile_field::kPassword), ScrambledEmpty());

  CommandRun run =
      RunCommand("TRELVO_PROFILE='" + path() +
                 "' '" TRELVO_CLI_PATH "' --site 'My Server' 2>&1 <<'EOF'\nls\nbye\nEOF\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("hello.txt"), std::string::npos) << run.output;

  CommandRun unknown = RunCommand("TRELVO_PROFILE='" + path() +
                                  "' '" TRELVO_CLI_PATH "' --site 'No Such' </dev/null 2>&1");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.output.find("no saved connection named \"No Such\""), std::string::npos)
      << unknown.output;
}

// No session bus: the file keeps the passwords, and the user hears it once.
using NoKeyring = KeyringTest;

TEST_F(NoKeyring, FallsBackToTheFileAndSaysSoOnce) {
  ASSERT_TRUE(SaveConnection("Site A", "pass-a"));
  ASSERT_TRUE(SaveConnection("Site B", "pass-b"));
  Record r;
  {
    ProfileFile file(path(), ProfileFile::Mode::Read);
    ASSERT_EQ(FindProfile(file, "Site A", r), 2);
  }
  EXPECT_EQ(r.password(profile_field::kPassword), "pass-a");
  EXPECT_EQ(ShownPassword("Site B"), "pass-b");
  EXPECT_EQ(MoveSavedPasswordsToKeyring(keyring.get()), 0);
  EXPECT_EQ(ShownPassword("Site A"), "pass-a");
  ASSERT_EQ(prompts.texts(), std::vector<std::string>{std::string(kMsgNoKeyring)});
  EXPECT_EQ(QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo"))
                .value(QStringLiteral("KeyringNoticeShown"))
                .toString(),
            QStringLiteral("Y"));
}

// The keyring daemon stopped (SIGSTOP): calls reach the bus and are never
// answered, as with a keyring waiting for its unlock prompt.
class StalledKeyring : public KeyringTest {
 protected:
  void SetUp() override {
    KeyringTest::SetUp();
    if (IsSkipped()) return;
    const char* pid = std::getenv("TRELVO_TEST_KEYRING_PID");
    ASSERT_NE(pid, nullptr);
    daemon = std::atoi(pid);
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
  }
  void TearDown() override {
    if (daemon > 0) ::kill(daemon, SIGCONT);
    KeyringTest::TearDown();
  }
  pid_t daemon = 0;
};

TEST_F(StalledKeyring, TimesOutWhileTheEventLoopRuns) {
  std::unique_ptr<SecretStore> slow = OpenDesktopKeyring(std::chrono::milliseconds(1000));
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(50);
  QElapsedTimer clock;
  clock.start();
  SecretAnswer a = slow->store("connection/slow", "pass");
  EXPECT_EQ(a.result, SecretResult::kTimedOut);
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_LT(clock.elapsed(), 4000);
  // About 20 ticks of 50 ms in that second: the loop kept running.
  EXPECT_GE(ticks, 10);

  // A save meanwhile keeps its password in the file and says so.
  Install(slow.get());
  ASSERT_TRUE(SaveConnection("Site S", "pass-s"));
  Record r;
  {
    ProfileFile file(path(), ProfileFile::Mode::Read);
    ASSERT_EQ(FindProfile(file, "Site S", r), 2);
  }
  EXPECT_EQ(r.password(profile_field::kPassword), "pass-s");
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{std::string(kMsgKeyringTimedOut)});
}

}  // namespace
}  // namespace trelvo::test

int main(int argc, char** argv) {
  // The keyring's answers arrive as Qt events.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
