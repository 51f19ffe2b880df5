// Fixture for connection-manager tests: a profile file of its own
// (TRELVO_PROFILE), QSettings under a temporary configuration folder, the
// process-wide state reset, and the "Remote Connections" index of the upper
// tree made current for a new connection.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QSettings>
#include <deque>
#include <optional>
#include <utility>

#include "profile/app_settings.h"
#include "profile/profile_file.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "session/connection_manager.h"
#include "session/connect_prompts.h"
#include "support/scripted_prompts.h"
#include "support/seams.h"
#include "support/temp_dir.h"

namespace trelvo::test {

// An inline variable, so this runs once for the whole test program even though several test files
// include the header; the TempDir is static, so the folder outlives every test.
inline const bool kSessionConfigHomeIsolated = [] {
  static TempDir home;
  ::setenv("XDG_CONFIG_HOME", home.str().c_str(), 1);
  return true;
}();

// Answers the connection manager's dialogs and the login dialog from queues
// and records what they were shown.
class ScriptedDialogs : public ConnectPrompts, public LoginDialog {
 public:
  // One entry is popped per password dialog, and an empty queue also answers Cancel.
  std::deque<std::optional<std::string>> passwords;  // nothing: Cancel
  std::deque<std::optional<LoginFields>> retries;    // nothing: Cancel
  std::optional<ConnectParameters> connect;          // nothing: Cancel
  // Every host the password dialog was opened for, in order, including dialogs that were
  // cancelled.
  std::vector<std::string> passwordHosts;
  std::vector<LoginFields> retriesShown;
  int connectDialogs = 0;

  std::optional<std::string> passwordDialog(std::string_view host) override {
    passwordHosts.emplace_back(host);
    if (passwords.empty()) return std::nullopt;
    auto a = passwords.front();
    passwords.pop_front();
    return a;
  }
  // The fields are recorded before any answer is chosen, and `again` is not looked at. A nothing
  // entry is popped and answers Cancel, while an empty queue answers Cancel and pops nothing.
  bool loginDialog(LoginFields& data, bool again) override {
    retriesShown.push_back(data);
    if (retries.empty() || !retries.front()) {
      if (!retries.empty()) retries.pop_front();
      return false;
    }
    data = *retries.front();
    retries.pop_front();
    return true;
  }
  // `connect` is never consumed, so every connect dialog in a test gets the same parameters until
  // the test changes them.
  bool connectDialog(ConnectParameters& out) override {
    ++connectDialogs;
    if (!connect) return false;
    out = *connect;
    return true;
  }
};

class SessionFixture : public ::testing::Test {
 protected:
  // The profile path is set before the resets and ReadSettingsRecord, so they work on this
  // fixture's own file. The seams are installed before BeginRemoteSection, so any prompt it raises
  // reaches the scripted answers.
  void SetUp() override {
    ::setenv("TRELVO_PROFILE", (dir.path() / "Trelvo.WRK").c_str(), 1);
    QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
    ResetAppState(1);
    ResetSettings();
    ResetConnectionManager();
    ProgramSeams seams;
    seams.prompts = &prompts;
    seams.loginDialog = &dialogs;
    seams.connectDialogs = &dialogs;
    InstallSeams(std::move(seams));
    ASSERT_TRUE(ReadSettingsRecord());
    // Section 1 of tree 0 is the index that section() returns.
    ASSERT_EQ(BeginRemoteSection(0), 1);
  }
  void TearDown() override {
    // Empty seams, so no pointer to prompts or dialogs is left behind once this fixture's members
    // are destroyed.
    InstallSeams({});
    ::unsetenv("TRELVO_PROFILE");
    QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
  }

  // The new profile is appended: it is written at index recordCount(), one past the last record.
  void addProfile(const Profile& p) {
    ProfileFile file((dir.path() / "Trelvo.WRK").string(), ProfileFile::Mode::ReadWrite);
    Record r;
    EncodeProfile(p, r);
    ASSERT_TRUE(file.writeRecord(file.recordCount(), r));
  }
  // Record 0 is read, edited and written back in place, so its other fields keep their values. The
  // save-password byte is 'Y' only when a password is given.
  void setFirewall(const std::string& host, const std::string& user, const std::string& password,
                   int port) {
    ProfileFile file((dir.path() / "Trelvo.WRK").string(), ProfileFile::Mode::ReadWrite);
    Record r0;
    ASSERT_TRUE(file.readRecord(0, r0));
    using namespace record0_field;
    r0.setText(kFirewallHost, kFirewallHostWidth, host);
    r0.setText(kFirewallLogin, kFirewallLoginWidth, user);
    r0.setPassword(kFirewallPassword, password);
    r0.setByte(kFirewallSavePassword, password.empty() ? 'N' : 'Y');
    r0.setInt32(kFirewallPort, port);
    ASSERT_TRUE(file.writeRecord(0, r0));
  }
  // Tree 0, section 1, the same pair SetUp asserted.
  TreeSection& section() { return App().trees[0].sections[1]; }

  TempDir dir;
  ScriptedPrompts prompts;
  ScriptedDialogs dialogs;
};

}  // namespace trelvo::test
