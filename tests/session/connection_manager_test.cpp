/*
 * Drives the connection manager through ConnectSection, CheckConnectedSection and
 * HandleConnectionEvent, covering login, firewall, TLS, trace, capture, host-type detection and
 * the loss of a host. Each test installs an engine that records every call and returns scripted
 * results, then checks the calls made, the prompts and status texts shown, and the tree section
 * left behind. FirewallEngine also captures the firewall request and the TLS mode each open asked
 * for. RecordingTrace collects what reaches the trace pane, and MemorySecrets serves saved
 * passwords from a map. The fixture installs its own engine in SetUp, and tests that need other
 * results install a fresh engine before connecting.
 */
#include "session/connection_manager.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <map>

#include "model/host_types.h"
#include "profile/profile_tls.h"
#include "model/secret_store.h"
#include "session/network_trace.h"
#include "session_fixture.h"
#include "socks/brennal.h"
#include "socks/credentials.h"
#include "support/scripted_engine.h"

namespace trelvo::test {
namespace {

// Keeps what the firewall open was handed, while the pointers are valid,
// and the firewall login registered with the firewall library by then.
class FirewallEngine : public ScriptedEngine {
 public:
  // Copies of the request's strings and numbers, taken as std::string so they stay readable after
  // the call returns; all fields are filled together by one firewall open.
  struct Seen {
    std::string replyText, firewallHost, targetHost, user, password;
    int firstFlag = 0, secondFlag = 0, reserved = -1, firewallPort = 0, targetPort = 0;
  };
  // Empty until the first firewall open; each later open replaces it, so only the latest request
  // can be checked.
  std::optional<Seen> seen;
  FtpHandle ftp_open_firewall(WindowHandle w, int port, int flags, int reserved,
                              FirewallRequest* r) override {
    // A null pointer becomes the text "(null)", so a missing field shows up in a comparison
    // instead of a std::string being built from a null pointer.
    auto text = [](const char* s) { return s ? std::string(s) : std::string("(null)"); };
    // The lookup runs at the moment of the open, keyed by the request's firewall host and port, so
    // it sees whatever login the connection manager registered just before the call; no registered
    // login gives "(none)".
    auto login = brennal::FindCredentials(text(r->firewallHost), r->firewallPort);
    seen = Seen{text(r->replyText),
                text(r->firewallHost),
                text(r->targetHost),
                login ? login->user : "(none)",
                login ? login->password : "(none)",
                r->firstFlag,
                r->secondFlag,
                r->reserved,
                r->firewallPort,
                r->targetPort};
    // Delegating keeps the call recorded as ftp_open_firewall and returns the scripted handle,
    // which is 6 by the fixture's default.
    return ScriptedEngine::ftp_open_firewall(w, port, flags, reserved, r);
  }
  // The protection each open asked for; the open itself is recorded as
  // ftp_open or ftp_open_firewall.
  std::vector<TlsMode> openModes;
  // Only the mode is kept here; routing through ftp_open records the host and port and returns the
  // scripted handle exactly as a plain open would.
  FtpHandle ftp_open_tls(WindowHandle w, const char* host, int port, TlsMode mode) override {
    openModes.push_back(mode);
    return ftp_open(w, host, port);
  }
  // Same pattern for the firewall path: the mode goes to openModes and the request to the override
  // above, so seen is filled for protected firewall opens too.
  FtpHandle ftp_open_firewall_tls(WindowHandle w, int port, int flags, int reserved,
                                  FirewallRequest* r, TlsMode mode) override {
    openModes.push_back(mode);
    return ftp_open_firewall(w, port, flags, reserved, r);
  }
};

// What the trace pane was handed: "handle|host|bytes" per report.
struct RecordingTrace : TraceSink {
  // One entry per traceText call, in arrival order, so reports interleaved from several sessions
  // can be compared as one list.
  std::vector<std::string> reports;
  // Counts clearTrace calls; the tests expect one per new session.
  int clears = 0;
  void traceText(FtpHandle h, std::string_view host, std::string_view bytes) override {
    reports.push_back(std::to_string(h) + "|" + std::string(host) + "|" + std::string(bytes));
  }
  void clearTrace() override { ++clears; }
};

class ConnectionManagerTest : public SessionFixture {
 protected:
  // The engine is installed after the base SetUp, so every connect in the fixture goes to the
  // recording engine unless a test installs another.
  void SetUp() override {
    SessionFixture::SetUp();
    test::UseEngine(engine);
    // Unless a test scripts otherwise, a plain open returns handle 5 and a firewall open returns
    // 6, which is why section handles are checked against these numbers.
    engine.setDefault("ftp_open", 5);
    engine.setDefault("ftp_open_firewall", 6);
    // The PWD reply names /home/smith, and the quote reply answers any SYST sent for autodetection
    // with UNIX.
    engine.scriptReply("ftp_pwd", "257 \"/home/smith\" is the current directory.");
    engine.scriptReply("ftp_quote", "215 UNIX Type: L8");
  }
  // A saved-password profile ('Y') on port 2121, so every display name carries ":2121"; the host
  // type defaults to UNIX.
  Profile profile(const std::string& type = "UNIX") {
    Profile p;
    p.name = "Work";
    p.host = "ftp.example.com";
    p.hostType = type;
    p.login = "smith";
    p.password = "pw";
    p.savePassword = 'Y';
    p.port = 2121;
    return p;
  }
  // Adds the profile first, because ConnectSection finds a saved connection only by its name.
  int connect(const Profile& p) {
    addProfile(p);
    return ConnectSection(p.name);
  }
  // Flattens the login dialogue in call order: "user/password" for each login and "ACCT x" for
  // each account, so a test can compare the whole exchange at once.
  std::vector<std::string> logins() {
    std::vector<std::string> out;
    for (const EngineCall& c : engine.calls)
      if (c.method == "ftp_login")
        out.push_back(c.args[0] + "/" + c.args[1]);
      else if (c.method == "ftp_account")
        out.push_back("ACCT " + c.args[0]);
    return out;
  }

  FirewallEngine engine;
};

TEST_F(ConnectionManagerTest, SavedProfileConnectsAndReadsTheFolder) {
  Profile p = profile("ULTRIX");
  p.folder = "/home/smith";
  // ASSERT, since every later check reads the section this connect fills.
  ASSERT_EQ(connect(p), kConnected);
  // The engine records arguments as strings: host first, then port.
  EXPECT_EQ(engine.last("ftp_open")->args, (std::vector<std::string>{"ftp.example.com", "2121"}));
  EXPECT_EQ(logins(), std::vector<std::string>{"smith/pw"});
  EXPECT_EQ(engine.count("ftp_quote"), 0);  // the profile names the type
  // A profile that does not ask for passive mode never calls ftp_set_passive.
  EXPECT_EQ(engine.count("ftp_set_passive"), 0);
  EXPECT_EQ(engine.last("ftp_chdir")->args[0], "/home/smith");
  EXPECT_EQ(engine.count("ftp_set_event_callback"), 1);
  EXPECT_EQ(prompts.statusTexts.front(),
            "Please wait, Connecting to server... smith@ftp.example.com:2121");
  EXPECT_TRUE(prompts.messages.empty());

  const TreeSection& s = section();
  EXPECT_EQ(s.connected, 1);
  EXPECT_EQ(s.sessionHandle, 5);
  // ULTRIX from the profile maps to HOST_UNIX, the same as the "215 ultrix" reply in
  // SystReplyTest.
  EXPECT_EQ(s.hostType, HOST_UNIX);
  EXPECT_EQ(s.separator, '/');
  EXPECT_EQ(s.displayName.view(), "smith@ftp.example.com:2121");
  EXPECT_EQ(s.currentFolder.view(), "/home/smith");
  // For the folder /home/smith on a UNIX host the tree's depth entry for this section is 3;
  // AHostLostWhileAnotherConnectsLeavesTheTableInOrder shows a VMS_MULTINET host giving 1 for the
  // same folder.
  EXPECT_EQ(App().trees[0].depth[1], 3);
}

TEST_F(ConnectionManagerTest, ProfileProblemsFailOrCancel) {
  // An unknown profile name fails before any open is attempted.
  EXPECT_EQ(ConnectSection(std::string_view("Nobody")), kConnectFailed);
  EXPECT_EQ(engine.count("ftp_open"), 0);

  // Without a saved password the password dialog asks; Cancel cancels.
  Profile p = profile();
  p.savePassword = 'N';
  p.password = "";
  addProfile(p);
  // No typed password is queued, so the dialog answers Cancel; logins() later shows only the typed
  // attempt, so the cancelled connect sent no login.
  EXPECT_EQ(ConnectSection(p.name), kConnectCancelled);
  EXPECT_EQ(dialogs.passwordHosts, std::vector<std::string>{"smith@ftp.example.com:2121"});
  dialogs.passwords.push_back("typed");
  EXPECT_EQ(ConnectSection(p.name), kConnected);
  EXPECT_EQ(logins(), std::vector<std::string>{"smith/typed"});

  ::setenv("TRELVO_PROFILE", (dir.path() / "missing.WRK").c_str(), 1);
  EXPECT_EQ(ConnectSection(p.name), kConnectFailed);
  EXPECT_EQ(prompts.texts().back(), "Unable to open file  for saving initial settings : " +
                                        (dir.path() / "missing.WRK").string());
}

TEST_F(ConnectionManagerTest, PendingConnectRequestShowsTheDialog) {
  addProfile(profile());
  // A raised connectRequest flag for this tree makes even a named connect show the Connect dialog;
  // with no dialog answer queued it is cancelled, and the flag is found lowered afterwards.
  ConnectionManager().connectRequest[1] = 1;
  EXPECT_EQ(ConnectSection(std::string_view("Work")), kConnectCancelled);
  EXPECT_EQ(dialogs.connectDialogs, 1);
  EXPECT_EQ(ConnectionManager().connectRequest[1], 0);

  ConnectParameters params;
  params.hostName = "dialog.example";
  params.hostType = HOST_IBM_AIX;
  params.login = "u";
  params.password = "p";
  params.account = "acct";
  params.captureRequested = true;
  params.captureFile = "/tmp/capture.txt";
  dialogs.connect = params;
  // With no profile name, every parameter comes from the dialog answer set just above.
  ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
  EXPECT_EQ(engine.last("ftp_open")->args[0], "dialog.example");
  // The capture call gets the path from the dialog between two other arguments; captureOn records
  // that it was accepted.
  EXPECT_EQ(engine.last("ftp_capture")->args,
            (std::vector<std::string>{"0", "/tmp/capture.txt", "0"}));
  EXPECT_EQ(section().captureOn, 1);
  // A non-empty account is sent after a plain login too.
  EXPECT_EQ(logins(), (std::vector<std::string>{"u/p", "ACCT acct"}));
  EXPECT_EQ(section().hostType, HOST_IBM_AIX);  // a dialog choice of IBM_AIX stays 8
}

TEST_F(ConnectionManagerTest, LoginOutcomes) {
  struct Case {
    const char* name;
    std::string login;
    std::vector<int> results;  // ftp_login, then ftp_account results in call order
    std::vector<std::optional<LoginFields>> retries;
    int expected;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
  };
  // Shown when a login is refused and the retry dialog is offered; the trailing space is part of
  // the expected text.
  const std::string retry =
      "Unable to Login to remote Host, case sensitive password may be incorrect ";
  // Shown when the server reports it cannot take the login at all; no retry dialog follows.
  const std::string full =
      "Unable to log in.This may be due to the fact that the server has reached the maximum no. "
      "of concurrent users. To see a detailed message from the server, turn on your Network Trace "
      "window and reconnect.";
  // Worked case "retry dialog until it works": smith/pw gets 530 and ACCT acct gets 0, so the
  // retry text is shown; smith/bad gets 530 and is sent without ACCT because its account is empty;
  // smith/good gets 0 and ACCT x gets 0, giving kConnected after two retry texts. The sixth result
  // is never used.
  const std::vector<Case> cases = {
      {"account after 332", "smith", {332, 0}, {}, kConnected, {"smith/pw", "ACCT acct"}, {}},
      {"refused account",
       "smith",
       {332, 530},
       {std::nullopt},
       kConnectFailed,
       {"smith/pw", "ACCT acct"},
       {retry}},
      {"server full", "smith", {531}, {}, kConnectFailed, {"smith/pw", "ACCT acct"}, {full}},
      {"anonymous after an empty name",
       "",
       {530, 0},
       {},
       kConnected,
       {"/pw", "ACCT acct", "anonymous/vindo@"},
       {}},
      {"retry dialog until it works",
       "smith",
       {530, 0, 530, 0, 0, 0},
       {LoginFields{"smith", "bad", ""}, LoginFields{"smith", "good", "x"}},
       kConnected,
       {"smith/pw", "ACCT acct", "smith/bad", "smith/good", "ACCT x"},
       {retry, retry}},
      {"retry cancelled",
       "",
       {530, 0, 530},
       {std::nullopt},
       kConnectFailed,
       {"/pw", "ACCT acct", "anonymous/vindo@"},
       {retry}},
      {"connection lost while logging in",
       "smith",
       {-3},
       {},
       kConnectFailed,
       {"smith/pw", "ACCT acct"},
       {}},
  };
  // The fixture's engine is not used here; each case installs its own scripted engine.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.calls.clear();
    prompts.messages.clear();
    // Each nullopt answers the retry dialog with Cancel; each LoginFields answers it with those
    // values.
    dialogs.retries.assign(c.retries.begin(), c.retries.end());
    // Results go to the method called at that point of the dialogue.
    engine.onCall = nullptr;
    std::deque<int> results(c.results.begin(), c.results.end());
    // A fresh engine per case, so scripted results and defaults cannot leak from one case into the
    // next.
    FirewallEngine scripted;
    scripted.setDefault("ftp_open", 5);
    scripted.scriptReply("ftp_pwd", "257 \"/\"");
    // When a login or account call is made, the next queued result is scripted for that method, so
    // {530, 0} gives the login 530 and the following account 0; once the queue is empty the
    // engine's unscripted result applies.
    scripted.onCall = [&](const EngineCall& call) {
      if ((call.method == "ftp_login" || call.method == "ftp_account") && !results.empty()) {
        scripted.script(call.method, results.front());
        results.pop_front();
      }
    };
    test::UseEngine(scripted);
    // The account is non-empty, so an ACCT follows the first login in every case, including the
    // 531 and -3 ones.
    ConnectParameters params;
    params.hostName = "h";
    params.login = c.login;
    params.password = "pw";
    params.account = "acct";
    dialogs.connect = params;
    EXPECT_EQ(ConnectSection(std::nullopt), c.expected);
    std::vector<std::string> calls;
    for (const EngineCall& call : scripted.calls)
      if (call.method == "ftp_login")
        calls.push_back(call.args[0] + "/" + call.args[1]);
      else if (call.method == "ftp_account")
        calls.push_back("ACCT " + call.args[0]);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(prompts.texts(), c.messages);
    // A failed dialogue closes its session exactly once; a successful one closes nothing.
    EXPECT_EQ(scripted.count("ftp_close"), c.expected == kConnected ? 0 : 1);
    EXPECT_EQ(section().connected, c.expected == kConnected ? 1 : 0);
  }
}

TEST_F(ConnectionManagerTest, RetryDialogShowsTheLastValues) {
  ConnectParameters params;
  params.hostName = "h";
  // Inputs longer than the working copies: 200 characters of login and 60 of password, cut to 127
  // and 39 when shown in the retry dialog.
  params.login = std::string(200, 'u');
  params.password = std::string(60, 'p');
  params.account = "a";
  dialogs.connect = params;
  engine.script("ftp_login", 530);
  // One Cancel answer, so the first refusal ends the connect and the dialog is shown exactly once.
  dialogs.retries.push_back(std::nullopt);
  EXPECT_EQ(ConnectSection(std::nullopt), kConnectFailed);
  ASSERT_EQ(dialogs.retriesShown.size(), 1u);
  // Working copies hold 127, 39 and 127 characters.
  EXPECT_EQ(dialogs.retriesShown[0].user, std::string(127, 'u'));
  EXPECT_EQ(dialogs.retriesShown[0].password, std::string(39, 'p'));
  EXPECT_EQ(dialogs.retriesShown[0].account, "a");
}

TEST_F(ConnectionManagerTest, FirewallRequestCarriesRecordZero) {
  // Firewall host, user, password and port that the request and the registered login are expected
  // to carry.
  setFirewall("socks.example", "proxyuser", "proxypw", 1080);
  Profile p = profile();
  p.host = std::string(110, 'h') + ".example";  // longer than the Parts' 39
  p.firewallMode = kFirewallSocks5;
  ASSERT_EQ(connect(p), kConnected);
  ASSERT_TRUE(engine.seen);
  const auto& seen = *engine.seen;
  // The reply text, both flags and the reserved value are checked as they arrive, without reading
  // meaning into them.
  EXPECT_EQ(seen.replyText, "0");
  EXPECT_EQ(seen.firstFlag, 1);
  EXPECT_EQ(seen.secondFlag, 1);
  EXPECT_EQ(seen.reserved, 0);
  EXPECT_EQ(seen.firewallHost, "socks.example");
  // The target host arrives whole, all 118 characters, not cut to the 39 mentioned above.
  EXPECT_EQ(seen.targetHost, p.host);
  EXPECT_EQ(seen.firewallPort, 1080);
  EXPECT_EQ(seen.targetPort, 2121);
  // The firewall login was registered for socks.example:1080 before the open, so the lookup made
  // inside the open finds it.
  EXPECT_EQ(seen.user, "proxyuser");
  EXPECT_EQ(seen.password, "proxypw");
  // Recorded from the override's parameters: port, flags, then reserved.
  EXPECT_EQ(engine.last("ftp_open_firewall")->args,
            (std::vector<std::string>{"2121", "32768", "0"}));
  EXPECT_EQ(engine.count("ftp_open"), 0);
  // The section takes the firewall open's handle, 6, and no plain open is made.
  EXPECT_EQ(section().sessionHandle, 6);
  EXPECT_EQ(section().displayName.view(), "smith@" + p.host + ":2121");
}

// A keyring in memory: the connection's and the firewall's saved passwords
// come from it when their fields in the file are empty.
class MemorySecrets : public SecretStore {
 public:
  // std::less<> lets find take the string_view key without building a std::string first.
  std::map<std::string, std::string, std::less<>> items;
  SecretAnswer store(std::string_view key, std::string_view secret) override {
    // Overwrites any earlier secret under the same key.
    items[std::string(key)] = secret;
    return {SecretResult::kOk, {}, {}};
  }
  SecretAnswer load(std::string_view key) override {
    auto it = items.find(key);
    if (it == items.end()) return {SecretResult::kNotFound, {}, {}};
    return {SecretResult::kOk, it->second, {}};
  }
  SecretAnswer remove(std::string_view key) override {
    // erase returns how many entries it removed, so 0 reports kNotFound.
    return {items.erase(std::string(key)) ? SecretResult::kOk : SecretResult::kNotFound, {}, {}};
  }
};

TEST_F(ConnectionManagerTest, SavedPasswordsComeFromTheKeyring) {
  MemorySecrets secrets;
  // Keys the test expects to be read: one per saved connection name, and one for the firewall.
  secrets.items["connection/Work"] = "from-keyring";
  secrets.items["firewall"] = "proxy-keyring";
  ProgramSeams seams;
  seams.prompts = &prompts;
  seams.loginDialog = &dialogs;
  seams.connectDialogs = &dialogs;
  seams.secrets = &secrets;
  // Seams route prompts and both dialogs to the fixture's recorders and saved passwords to the map
  // above.
  InstallSeams(std::move(seams));
  // The engine is installed again after the seams, before anything connects.
  test::UseEngine(engine);
  setFirewall("socks.example", "proxyuser", "", 1080);
  {
    ProfileFile file((dir.path() / "Trelvo.WRK").string(), ProfileFile::Mode::ReadWrite);
    Record r0;
    ASSERT_TRUE(file.readRecord(0, r0));
    // Marks the firewall password as saved while its field stays empty, so it has to come from the
    // keyring.
    r0.setByte(record0_field::kFirewallSavePassword, 'Y');
    ASSERT_TRUE(file.writeRecord(0, r0));
  }
  Profile p = profile();
  p.password = "";  // the field stays empty: the password is in the keyring
  p.firewallMode = kFirewallSocks5;
  ASSERT_EQ(connect(p), kConnected);
  // The connection password came from "connection/Work"; passwordHosts staying empty shows no
  // password dialog was needed.
  EXPECT_EQ(logins(), std::vector<std::string>{"smith/from-keyring"});
  ASSERT_TRUE(engine.seen);
  EXPECT_EQ(engine.seen->password, "proxy-keyring");
  EXPECT_TRUE(dialogs.passwordHosts.empty());
}

TEST_F(ConnectionManagerTest, FirewallFailureAsksBeforeConnectingDirectly) {
  setFirewall("socks.example", "", "", 1080);
  // A login registered earlier for the same firewall is withdrawn.
  ASSERT_EQ(fw_set_credentials("socks.example", 1080, "earlier", "pw"), 0);
  Profile p = profile();
  p.firewallMode = kFirewallSocks5;
  addProfile(p);
  // An open result of 0, 3 or -3 each counts as a failed firewall open and leads to the same
  // question.
  for (int failure : {0, 3, -3}) {
    engine.script("ftp_open_firewall", failure);
    // Cancel on the question fails the connect and leaves the section without a handle.
    prompts.answers = {Answer::Cancel};
    EXPECT_EQ(ConnectSection(p.name), kConnectFailed);
    EXPECT_EQ(prompts.texts().back(),
              "Unable to connect through firewall, ok to connect otherwise?");
    EXPECT_EQ(prompts.messages.back().buttons, Buttons::OkCancel);
    EXPECT_EQ(section().sessionHandle, 0);
  }
  // "(none)" at open time shows the earlier login was no longer registered.
  EXPECT_EQ(engine.seen->user, "(none)");
  EXPECT_EQ(engine.count("ftp_open"), 0);
  engine.script("ftp_open_firewall", 0);
  // Ok on the question falls back to one plain open, which succeeds with the default handle 5.
  prompts.answers = {Answer::Ok};
  EXPECT_EQ(ConnectSection(p.name), kConnected);
  EXPECT_EQ(engine.count("ftp_open"), 1);
}

TEST_F(ConnectionManagerTest, FirewallWithoutRecordZeroConnectsDirectly) {
  ConnectParameters params;
  params.hostName = "h";
  params.firewallMode = kFirewallSocks5;
  dialogs.connect = params;
  // A file too short to hold record zero: the user is asked to enter firewall details, and the
  // connect goes ahead with a plain open.
  dir.write("Trelvo.WRK", "short");
  EXPECT_EQ(ConnectSection(std::nullopt), kConnected);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{
                "Please enter firewall server information using \"Connect\" dialog "});
  EXPECT_EQ(engine.count("ftp_open"), 1);

  ::setenv("TRELVO_PROFILE", (dir.path() / "missing.WRK").c_str(), 1);
  EXPECT_EQ(ConnectSection(std::nullopt), kConnected);
  EXPECT_EQ(prompts.texts().back(), "Unable to open file to read firewall information ");
  EXPECT_EQ(engine.count("ftp_open_firewall"), 0);
}

TEST_F(ConnectionManagerTest, TheStoredOrChosenTlsModeReachesTheEngine) {
  setFirewall("socks.example", "", "", 1080);
  Profile work = profile();
  addProfile(work);
  Profile socks = profile();
  socks.name = "Through socks";
  socks.firewallMode = kFirewallSocks5;
  addProfile(socks);
  Profile plain = profile();
  plain.name = "Plain";
  addProfile(plain);
  // Modes are stored by profile name; "Plain" has none stored, so it is expected to open with
  // kPlain.
  ASSERT_TRUE(StoreTlsMode("Work", TlsMode::kImplicit));
  ASSERT_TRUE(StoreTlsMode("Through socks", TlsMode::kExplicit));

  // Saved connections opened from the tree take their stored mode, with the
  // profile's port as it is.
  ASSERT_EQ(ConnectSection(std::string_view("Work")), kConnected);
  EXPECT_EQ(engine.last("ftp_open")->args, (std::vector<std::string>{"ftp.example.com", "2121"}));
  ASSERT_EQ(ConnectSection(std::string_view("Through socks")), kConnected);
  EXPECT_EQ(engine.count("ftp_open_firewall"), 1);
  ASSERT_EQ(ConnectSection(std::string_view("Plain")), kConnected);
  // The Connect dialog's choice.
  ConnectParameters params;
  params.hostName = "dialog.example";
  params.port = 990;
  params.tlsMode = TlsMode::kExplicitIfOffered;
  dialogs.connect = params;
  ConnectionManager().connectRequest[0] = 1;
  ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
  // One mode per open in call order: Work, Through socks, Plain, then the dialog connect.
  EXPECT_EQ(engine.openModes, (std::vector<TlsMode>{TlsMode::kImplicit, TlsMode::kExplicit,
                                                    TlsMode::kPlain, TlsMode::kExplicitIfOffered}));
  EXPECT_TRUE(prompts.messages.empty());

  // An engine without TLS opens nothing that was asked to be protected.
  ScriptedEngine plainOnly;
  test::UseEngine(plainOnly);
  EXPECT_EQ(ConnectSection(std::string_view("Work")), kConnectFailed);
  EXPECT_EQ(ConnectSection(std::string_view("Through socks")), kConnectFailed);
  // Both profiles that ask for TLS fail before any engine call is made, so nothing goes out
  // unprotected.
  EXPECT_TRUE(plainOnly.calls.empty());
  // A plain profile still connects, through one ftp_open.
  EXPECT_EQ(ConnectSection(std::string_view("Plain")), kConnected);
  EXPECT_EQ(plainOnly.count("ftp_open"), 1);
  test::UseEngine(engine);
}

TEST_F(ConnectionManagerTest, PassiveTraceAndCaptureSetUp) {
  RecordingTrace trace;
  UseTrace(trace);
  // Trace switched on before connecting, so the new session clears the pane and registers for
  // tracing.
  SwitchTrace(true);
  ConnectParameters params;
  params.hostName = "h";
  params.firewallMode = kFirewallPassive;
  params.captureRequested = true;
  params.captureFile = "/nowhere/cap";
  dialogs.connect = params;
  // Both setup steps fail, yet the connect still succeeds; each failure is only reported.
  engine.script("ftp_set_passive", 500);
  engine.script("ftp_capture", 550);
  ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
  EXPECT_EQ(trace.clears, 1);
  EXPECT_EQ(engine.count("ftp_set_trace"), 1);
  // The passive call is checked as recorded, without reading meaning into its two arguments.
  EXPECT_EQ(engine.last("ftp_set_passive")->args, (std::vector<std::string>{"3", "1"}));
  // Capture is reported before passive mode, which fixes the order of these two steps.
  EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"Unable to switch on capture",
                                                       "Unable to set passive connection mode"}));
  // The refused capture leaves captureOn at 0.
  EXPECT_EQ(section().captureOn, 0);
}

TEST_F(ConnectionManagerTest, SectionIsNamedByTheLoginAcceptedAndTheProtectionInForce) {
  struct Case {
    const char* name;
    std::string login;
    int port;
    TlsMode mode;
    const char* tlsVersion;  // what the engine says of the session
    bool refusedOnce;        // the first login is refused, "jones" is typed
    const char* shown;
    const char* status;
  };
  // Naming shown by these cases: port 21 is left out and any other port is added, "[TLS] " is
  // added only when the engine reports a TLS version, an empty login is shown as anonymous, and a
  // retyped login replaces the one asked for.
  const Case cases[] = {
      {"anonymous", "", 21, TlsMode::kPlain, "", false, "anonymous@h",
       "Connected to host :anonymous@h (not encrypted)"},
      {"retyped login", "smith", 21, TlsMode::kPlain, "", true, "jones@h",
       "Connected to host :jones@h (not encrypted)"},
      {"implicit", "bob", 990, TlsMode::kImplicit, "TLS 1.3", false, "[TLS] bob@h:990",
       "Connected to host :[TLS] bob@h:990 (TLS 1.3)"},
      {"offered", "bob", 2121, TlsMode::kExplicitIfOffered, "TLS 1.2", false, "[TLS] bob@h:2121",
       "Connected to host :[TLS] bob@h:2121 (TLS 1.2)"},
      // The server did not offer TLS: the session is plain, and named so.
      {"not offered", "bob", 2121, TlsMode::kExplicitIfOffered, "", false, "bob@h:2121",
       "Connected to host :bob@h:2121 (not encrypted)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.statusTexts.clear();
    // A fresh engine per case, so a TLS version set for handle 5 in one case is gone in the next.
    FirewallEngine scripted;  // opens every mode
    scripted.scriptReply("ftp_pwd", "257 \"/\"");
    scripted.scriptReply("ftp_quote", "215 UNIX Type: L8");
    scripted.setDefault("ftp_open", 5);
    // Versions are keyed by session handle; 5 is the open's result. An empty version leaves none,
    // so the session counts as plain.
    if (*c.tlsVersion) scripted.tlsVersions[5] = c.tlsVersion;
    if (c.refusedOnce) {
      scripted.script("ftp_login", 530);
      // Queued only for the case whose first login is refused, and consumed by that case's retry.
      dialogs.retries.push_back(LoginFields{"jones", "pw", ""});
    }
    test::UseEngine(scripted);
    ConnectParameters params;
    params.hostName = "h";
    params.login = c.login;
    params.port = c.port;
    params.tlsMode = c.mode;
    dialogs.connect = params;
    ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
    EXPECT_EQ(section().displayName.view(), c.shown);
    // The "Connected to host" status with its encryption note comes from this check, not from the
    // connect itself.
    EXPECT_EQ(CheckConnectedSection(), kConnected);
    EXPECT_EQ(prompts.statusTexts.back(), c.status);
  }
}

TEST_F(ConnectionManagerTest, AFailedOpenIsNamedAsAsked) {
  // The caller's "Unable to connect to host :" names it: a mode that
  // demands TLS gets the mark, since no plain session of it is ever made.
  ConnectParameters params;
  params.hostName = "h";
  params.login = "bob";
  params.port = 990;
  params.tlsMode = TlsMode::kImplicit;
  dialogs.connect = params;
  // An open that returns handle 0 fails.
  engine.setDefault("ftp_open", 0);
  EXPECT_EQ(ConnectSection(std::nullopt), kConnectFailed);
  // The failed section is still named by the mode asked for: implicit TLS gets the mark even
  // though no session was made.
  EXPECT_EQ(section().displayName.view(), "[TLS] bob@h:990");
  EXPECT_EQ(prompts.statusTexts.back(), "Please wait, Connecting to server... [TLS] bob@h:990");
}

TEST_F(ConnectionManagerTest, TraceTagsEachSessionsReportsWhileTwoAreOpen) {
  RecordingTrace trace;
  UseTrace(trace);
  SwitchTrace(true);
  ConnectParameters params;
  params.hostName = "h";
  params.login = "alice";
  dialogs.connect = params;
  ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
  CommitRemoteSection(0);
  ASSERT_EQ(engine.count("ftp_set_trace"), 1);
  // Kept before the second connect, because that session's registration replaces the engine's
  // stored callback and context.
  const FtpTraceCallback first = engine.traceCallback;
  void* const firstContext = engine.traceContext;
  ASSERT_NE(first, nullptr);
  // With a single session open the host tag is empty, giving "5||230 alone\r\n".
  first(firstContext, "230 alone\r\n", 11);

  // A second session, protected, in the same tree.
  ASSERT_EQ(BeginRemoteSection(0), 2);
  engine.script("ftp_open", 7);
  // The second session opens as handle 7 and reports TLS 1.3, so its tag gets the "[TLS] " mark.
  engine.tlsVersions[7] = "TLS 1.3";
  params.login = "bob";
  params.port = 2121;
  params.tlsMode = TlsMode::kExplicit;
  dialogs.connect = params;
  ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
  CommitRemoteSection(0);
  // Each new session empties the pane, then reports to it.
  EXPECT_EQ(trace.clears, 2);
  ASSERT_EQ(engine.count("ftp_set_trace"), 2);
  EXPECT_EQ(engine.last("ftp_set_trace")->handle, 7);
  // The engine's stored callback now belongs to session 7.
  engine.traceCallback(engine.traceContext, "PASS ****\r\n", 11);
  first(firstContext, "226 done\r\n", 10);
  // With two sessions open, every report is tagged with its own session's name, including the late
  // one from session 5.
  EXPECT_EQ(trace.reports,
            (std::vector<std::string>{"5||230 alone\r\n", "7|[TLS] bob@h:2121|PASS ****\r\n",
                                      "5|alice@h|226 done\r\n"}));

  // Off: both sessions stop reporting.
  SwitchTrace(false);
  std::vector<FtpHandle> traced;
  for (const EngineCall& call : engine.calls)
    if (call.method == "ftp_set_trace") traced.push_back(call.handle);
  // Switching off calls ftp_set_trace once more for each open session, in the same order as they
  // were switched on.
  EXPECT_EQ(traced, (std::vector<FtpHandle>{5, 7, 5, 7}));
  EXPECT_EQ(engine.traceCallback, nullptr);
  EXPECT_FALSE(TraceOn());
}

TEST(SystReplyTest, WordsGiveHostTypes) {
  struct Case {
    const char* reply;
    int type;
  };
  const Case cases[] = {
      {"215 UNIX Type: L8", HOST_UNIX},
      {"215 ultrix", HOST_UNIX},
      {"215 KALVENOR", HOST_KALVENOR},
      {"215 DOS Type: L8", HOST_DOS},
      {"215 FTP/DOS", HOST_FTP_DOS},
      {"215 VMS MultiNet V4.1", HOST_VMS_MULTINET},
      {"215 VMS FUSION", HOST_VMS_FUSION},
      {"215 VMS WGONG", HOST_VMS_WGONG},
      {"215 VMS PROCESS SOFTWARE", HOST_VMS_PROCESS},
      {"215 VMS UCX", HOST_VMS_UCX},
      {"215 VMS ACME", HOST_UNIX},
      {"215 VMS", HOST_UNIX},
      {"215 VM is the operating system of this server.", HOST_IBM_VM},
      {"215 MVS is the operating system", HOST_IBM_MVS_2},
      {"215 AS/400 is the remote operating system.", HOST_IBM_AS_400},
      {"215 OS/2 operating system", HOST_IBM_OS2},
      {"215 Windows_NT version 4.0", HOST_WINDOWS_NT},
      {"215 NETWARE Type: L8", -1},
      {"215 ", -1},
      {"", -1},
      {"215-UNIX", HOST_UNIX},
  };
  // The reply is streamed after the failure message so a broken case names its input.
  for (const Case& c : cases) EXPECT_EQ(HostTypeFromSystReply(c.reply), c.type) << c.reply;
}

TEST_F(ConnectionManagerTest, AutodetectUsesSystAndProbes) {
  struct Case {
    const char* syst;
    int systResult;
    std::vector<std::string> listing;  // probe listing, when one is made
    int type;
    char separator;
  };
  // Without a listing, an unknown system word or a failed SYST falls back to UNIX; a probe listing
  // can change the type, as the NETWARE and Windows_NT rows show, with '\\' as separator only for
  // the DOS-style results.
  const std::vector<Case> cases = {
      {"215 UNIX Type: L8", 0, {}, HOST_UNIX, '/'},
      {"", 500, {}, HOST_UNIX, '/'},
      {"215 FTP/DOS", 0, {}, HOST_FTP_DOS, '\\'},
      {"215 NETWARE", 0, {"-rw--  1234  Mar 12  10:30  a.txt"}, HOST_KALVENOR, '/'},
      {"215 NETWARE", 0, {"drw--  0  Mar 12  10:30  docs"}, HOST_KALVENOR, '/'},
      {"215 NETWARE", 0, {"-rw-r-  1234  Mar 12  10:30  a.txt"}, HOST_UNIX, '/'},
      {"215 NETWARE", 0, {"-rw-r--r--  1 a b 5 Jan 1 00:00 f"}, HOST_UNIX, '/'},
      {"215 NETWARE", 0, {}, HOST_UNIX, '/'},
      {"215 Windows_NT", 0, {"12-01-96  10:30AM       <DIR>          docs"}, HOST_WINDOWS_NT, '\\'},
      {"215 Windows_NT", 0, {"drwxr-xr-x 2 a b 512 Feb 10 09:00 docs"}, HOST_UNIX, '/'},
      {"215 Windows_NT", 0, {"lrwxrwxrwx 1 a b 4 Feb 10 09:00 l -> x"}, HOST_UNIX, '/'},
  };
  for (const Case& c : cases) {
    // Names both the reply and the first probe line, since several cases share a reply.
    SCOPED_TRACE(c.syst + std::string(" / ") + (c.listing.empty() ? "" : c.listing[0]));
    ScriptedEngine scripted;
    scripted.scriptReply("ftp_quote", c.syst);
    // A nonzero result, as in the 500 row, makes the SYST reply unusable and the type falls back
    // to UNIX.
    scripted.script("ftp_quote", c.systResult);
    scripted.scriptReply("ftp_pwd", "257 \"/\"");
    if (!c.listing.empty()) scripted.scriptListing(c.listing);
    test::UseEngine(scripted);
    // A marker format that the test expects to find unchanged after probing.
    App().currentTemplate.format = "%keep";
    ConnectParameters params;
    params.hostName = "h";
    params.hostType = HOST_AUTODETECT;
    dialogs.connect = params;
    ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
    // Autodetection asks the server with SYST through ftp_quote.
    EXPECT_EQ(scripted.last("ftp_quote")->args[0], "SYST");
    EXPECT_EQ(section().hostType, c.type);
    EXPECT_EQ(section().separator, c.separator);
    EXPECT_EQ(App().currentTemplate.format, "%keep");
  }
}

TEST_F(ConnectionManagerTest, TemplateTypeReadsTheRegistry) {
  // One template entry, "Mine=:%n%s,total,#": ':' becomes the separator, "%n%s" the format, and
  // "total" and "#" the two skip entries.
  QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo"))
      .setValue(QStringLiteral("Templates"), QStringList{QStringLiteral("Mine=:%n%s,total,#")});
  ASSERT_EQ(connect(profile("Mine")), kConnected);
  EXPECT_EQ(section().hostType, HOST_TEMPLATE);
  EXPECT_EQ(section().separator, ':');
  EXPECT_EQ(App().currentTemplate.format, "%n%s");
  EXPECT_EQ(App().currentTemplate.skip[0], "total");
  EXPECT_EQ(App().currentTemplate.skip[1], "#");
}

TEST_F(ConnectionManagerTest, FolderChangeFailures) {
  Profile p = profile();
  p.folder = "/secret";
  addProfile(p);
  // 550 on the folder change only warns; the connect still succeeds.
  engine.script("ftp_chdir", 550);
  ASSERT_EQ(ConnectSection(p.name), kConnected);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "/secret : Unable to change to new folder, Access Denied");
  // The warning's caption is the section's display name.
  EXPECT_EQ(prompts.messages[0].caption, "smith@ftp.example.com:2121");

  // 3 on the folder change means the host closed the connection: the connect fails, the session is
  // closed once and the section is left unconnected.
  engine.script("ftp_chdir", 3);
  EXPECT_EQ(ConnectSection(p.name), kConnectFailed);
  EXPECT_EQ(prompts.texts().back(),
            "Connection was closed by host, please connect again: smith@ftp.example.com:2121");
  EXPECT_EQ(section().connected, 0);
  EXPECT_EQ(engine.count("ftp_close"), 1);

  // A folder too long for its 512-byte working copy is not entered cut short.
  ConnectParameters params;
  params.hostName = "h";
  // 600 characters do not fit the 512-byte working copy, so no chdir is sent and the same "Access
  // Denied" message is shown with the full folder name.
  params.folder = std::string(600, 'f');
  dialogs.connect = params;
  int chdirs = engine.count("ftp_chdir");
  ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
  EXPECT_EQ(engine.count("ftp_chdir"), chdirs);
  EXPECT_EQ(prompts.texts().back(),
            params.folder + " : Unable to change to new folder, Access Denied");
}

TEST_F(ConnectionManagerTest, NtProbeThatCapturesAnEmptyNameFails) {
  ScriptedEngine scripted;
  scripted.scriptReply("ftp_pwd", "257 \"/\"");
  // Only blanks: the probe format takes an empty name.
  scripted.scriptListing({"   "});
  test::UseEngine(scripted);
  // Marker format that a failed probe must not replace.
  App().currentTemplate.format = "%d";
  // A WINDOWS_NT profile with an unusable probe listing fails and closes its session.
  EXPECT_EQ(connect(profile("WINDOWS_NT")), kConnectFailed);
  EXPECT_EQ(App().currentTemplate.format, "%d");
  EXPECT_EQ(scripted.count("ftp_close"), 1);
  EXPECT_EQ(section().connected, 0);
}

TEST_F(ConnectionManagerTest, ConnectionEventsTakeTheHostOut) {
  ASSERT_EQ(connect(profile()), kConnected);
  CommitRemoteSection(0);
  // The tree holds 3 sections with one host connected; removing the host brings it to 2.
  ASSERT_EQ(App().trees[0].count, 3);
  EXPECT_EQ(HandleConnectionEvent(99, 1), 0);  // no such session
  EXPECT_EQ(HandleConnectionEvent(5, 7), 0);   // not a reason it handles
  // The lost host's section is the current one here.
  App().trees[0].current = 1;
  // Reason 2 is the timeout message; the handler returns 1 once it has taken the host out.
  EXPECT_EQ(HandleConnectionEvent(5, 2), 1);
  EXPECT_EQ(prompts.texts().back(), "Connection closed after timeout: smith@ftp.example.com:2121");
  EXPECT_EQ(prompts.messages.back().caption, "Kalvenor FTP Client");
  EXPECT_EQ(prompts.messages.back().icon, Icon::Stop);
  // Losing the host raises the abort request and sends at least one abort to the engine.
  EXPECT_EQ(App().abortRequested, 1);
  EXPECT_GE(engine.count("ftp_abort"), 1);
  EXPECT_EQ(App().trees[0].count, 2);
  EXPECT_EQ(App().busy, 0);
  // A second event for a handle already removed is ignored.
  EXPECT_EQ(HandleConnectionEvent(5, 1), 0);  // already gone

  // With no host left, the next section index is 1.
  ASSERT_EQ(BeginRemoteSection(0), 1);
  engine.setDefault("ftp_open", 8);
  ASSERT_EQ(ConnectSection(std::string_view("Work")), kConnected);
  CommitRemoteSection(0);
  App().trees[0].current = 0;
  // Raised by the test itself; the handler for reason 1 shows the closed-by-host message and
  // leaves it as it is.
  App().busy = 1;
  EXPECT_EQ(HandleConnectionEvent(8, 1), 1);
  EXPECT_EQ(prompts.texts().back(),
            "Connection was closed by host, please connect again: smith@ftp.example.com:2121");
  EXPECT_EQ(App().busy, 1);  // lowered only by whoever raised it
}

TEST_F(ConnectionManagerTest, AHostLostWhileAnotherConnectsLeavesTheTableInOrder) {
  // The first host's server hangs up during one of the second connect's
  // engine calls.
  struct Case {
    const char* during;
    const char* type;
    int depth;
  };
  // Each row names the engine call during which the first host is lost, and the depth the second
  // host is expected to reach for its type.
  const Case cases[] = {{"ftp_login", "UNIX", 3},
                        {"ftp_pwd", "UNIX", 3},
                        {"ftp_cdup", "VMS_MULTINET", 1},
                        {"ftp_list", "UNIX", 3}};
  addProfile(profile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.during);
    // Each case starts from a fresh tree, so counts and indices do not carry over.
    ResetAppState(1);
    ASSERT_EQ(BeginRemoteSection(0), 1);
    ScriptedEngine scripted;
    scripted.scriptReply("ftp_pwd", "257 \"/home/smith\" is the current directory.");
    scripted.setDefault("ftp_open", 5);
    test::UseEngine(scripted);
    ASSERT_EQ(ConnectSection(std::string_view("Work")), kConnected);
    ASSERT_EQ(CheckConnectedSection(), kConnected);
    CommitRemoteSection(0);

    Profile second = profile(c.type);
    second.name = c.during;
    addProfile(second);
    ASSERT_EQ(BeginRemoteSection(0), 2);
    scripted.setDefault("ftp_open", 8);
    scripted.scriptListing({"-rw-r--r-- 1 a b 5 Jan 01 00:00 f"});
    bool fired = false;
    // Fires once, on the named call for the second session (handle 8), and reports that the first
    // session (handle 5) was lost.
    scripted.onCall = [&](const EngineCall& call) {
      if (fired || call.method != c.during || call.handle != 8) return;
      fired = true;
      HandleConnectionEvent(5, 1);
    };
    ASSERT_EQ(ConnectSection(std::string_view(c.during)), kConnected);
    EXPECT_EQ(CheckConnectedSection(), kConnected);
    CommitRemoteSection(0);
    EXPECT_TRUE(fired);

    const Tree& t = App().trees[0];
    // The first host is removed and the second moves up to index 1 with its folder and depth
    // intact, followed by the "Remote Connections" entry and an empty slot.
    ASSERT_EQ(t.count, 3);
    EXPECT_EQ(t.current, 1);
    EXPECT_EQ(t.sections[1].sessionHandle, 8);
    EXPECT_EQ(t.sections[1].connected, 1);
    EXPECT_EQ(t.sections[1].currentFolder.view(), "/home/smith");
    EXPECT_EQ(t.depth[1], c.depth);
    EXPECT_EQ(t.sections[2].displayName.view(), "Remote Connections");
    EXPECT_EQ(t.sections[2].sessionHandle, 0);
    EXPECT_EQ(t.sections[2].currentFolder.view(), "");
    EXPECT_EQ(t.sections[3].displayName.view(), "");
    EXPECT_EQ(scripted.count("ftp_close"), 1);
    // Only the lost session is closed; the connect in progress keeps its handle.
    EXPECT_EQ(scripted.last("ftp_close")->handle, 5);
  }
}

TEST_F(ConnectionManagerTest, HostsDroppingTogetherAreEachTakenOut) {
  addProfile(profile());
  // Two sessions of the same profile, handles 5 then 8; the second needs a new section first.
  for (FtpHandle h : {5, 8}) {
    if (h == 8) {
      ASSERT_EQ(BeginRemoteSection(0), 2);
    }
    engine.setDefault("ftp_open", h);
    ASSERT_EQ(ConnectSection(std::string_view("Work")), kConnected);
    CommitRemoteSection(0);
  }
  // The first host's event arrives while the second one's message is shown.
  struct NestedPrompts : ScriptedPrompts {
    bool nested = false;
    Answer messageBox(std::string_view text, std::string_view caption, Icon icon,
                      Buttons buttons) override {
      if (!nested) {
        nested = true;
        HandleConnectionEvent(5, 1);
      }
      return ScriptedPrompts::messageBox(text, caption, icon, buttons);
    }
  } nestedPrompts;
  test::UsePrompts(nestedPrompts);
  // The outer event for 8 shows a message; inside it the event for 5 runs and shows its own,
  // giving two messages in all.
  EXPECT_EQ(HandleConnectionEvent(8, 1), 1);
  test::UsePrompts(prompts);
  EXPECT_EQ(nestedPrompts.messages.size(), 2u);
  const Tree& t = App().trees[0];
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.sections[1].displayName.view(), "Remote Connections");
  EXPECT_EQ(engine.count("ftp_close"), 2);
  // Session 5 is closed inside the nested event, so session 8's close comes last.
  EXPECT_EQ(engine.last("ftp_close")->handle, 8);
}

TEST_F(ConnectionManagerTest, PostConnectCheckRejectsNonUnixListings) {
  struct Case {
    std::vector<std::string> lines;
    int listResult;
    int expected;
    const char* message;
  };
  const std::string os =
      "Unable to detect type of Operating System on remote server, please either try again with "
      "correct type or use command line window ";
  // A mode field carrying a trailing "+" or only "-rw" fails the check; a UNIX line or an empty
  // listing passes; a listing result of 450 fails with the retry message.
  const std::vector<Case> cases = {
      {{"-rw-r--r-- 1 a b 5 Jan 01 00:00 f"}, 0, kConnected, nullptr},
      {{}, 0, kConnected, nullptr},
      {{"drwxr-xr-x 2 a b 512 Feb 10 09:00 docs"}, 0, kConnected, nullptr},
      {{"-rw-r--r--+ 1 owner group 5 Jan 01 00:00 f"}, 0, kConnectFailed, os.c_str()},
      {{"-rw 1 owner group 5 Jan 01 00:00 f"}, 0, kConnectFailed, os.c_str()},
      {{},
       450,
       kConnectFailed,
       "Unable to complete operation, please retry  : smith@ftp.example.com:2121"},
  };
  addProfile(profile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? "(empty)" : c.lines[0]);
    prompts.messages.clear();
    prompts.statusTexts.clear();
    ScriptedEngine scripted;
    scripted.scriptReply("ftp_pwd", "257 \"/\"");
    scripted.setDefault("ftp_open", 5);
    test::UseEngine(scripted);
    ASSERT_EQ(ConnectSection(std::string_view("Work")), kConnected);
    // The post-connect check is what reads this listing and result.
    scripted.scriptListing(c.lines, c.listResult);
    EXPECT_EQ(CheckConnectedSection(), c.expected);
    if (c.message) {
      EXPECT_EQ(prompts.texts().back(), c.message);
      // A failed check closes the session once and leaves the section unconnected.
      EXPECT_EQ(scripted.count("ftp_close"), 1);
      EXPECT_EQ(section().connected, 0);
    } else {
      EXPECT_TRUE(prompts.messages.empty());
      // A passing check reports the session as connected and unencrypted.
      EXPECT_EQ(prompts.statusTexts.back(),
                "Connected to host :smith@ftp.example.com:2121 (not encrypted)");
    }
  }
}

}  // namespace
}  // namespace trelvo::test
