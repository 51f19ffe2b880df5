// The connection manager and folder navigation over the real engine against
// pyftpdlib servers on loopback, some answering as other systems would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "model/host_types.h"
#include "profile/profile_tls.h"
#include "engine/vossik_engine.h"
#include "session/folder_navigation.h"
#include "session/network_trace.h"
#include "session_fixture.h"
#include "support/seams.h"
#include "support/server_process.h"
#include "support/test_certificate.h"

namespace trelvo::test {
namespace {

// Opens a TCP socket to the loopback port and reports whether connect succeeds, closing the socket
// either way. It returns false if no socket can be made. StartSocks uses it to find out when
// microsocks is listening.
bool CanConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Binding loopback with port 0 in the zeroed address makes the kernel pick an unused port, which
// getsockname reads back. The socket is closed before returning, so the port is only known to be
// free at the time of the check. The function returns 0 if any step fails.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

// Debian's microsocks with a login; it does not say when it listens, so the
// port is chosen here and probed.
std::unique_ptr<ServerProcess> StartSocks(const std::string& user, const std::string& password) {
  // Each of the five attempts uses a freshly chosen port. A new attempt starts if the process does
  // not start, or if nothing accepts on its port within the polling loop.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string port = std::to_string(FreePort());
    // The shell wrapper echoes "PORT <n>" before exec'ing microsocks with the remaining arguments.
    // The "sh" after the script fills $0 and the port is $1, which shift drops. Listening on the
    // same port and address keeps the announced port and the probed one equal.
    auto socks = std::make_unique<ServerProcess>(std::vector<std::string>{
        "sh", "-c", "echo PORT \"$1\"; shift; exec microsocks \"$@\"", "sh", port, "-i",
        "127.0.0.1", "-p", port, "-u", user, "-P", password});
    if (!socks->ok()) continue;
    // Polls 200 times at 10 ms, about two seconds per attempt, before giving up on that port.
    for (int i = 0; i < 200; ++i) {
      if (CanConnect(socks->port())) return socks;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Reached only after all five attempts fail; callers ASSERT_TRUE on the result.
  return nullptr;
}

// Runs the connection code over the real engine against a server process started per test, with a
// temporary folder as the served root.
class RealServerTest : public SessionFixture {
 protected:
  // The 3-second connect, reply and data timeouts make a silent server fail a case quickly. The
  // file under pub/docs gives the server a pub folder whose listing holds "docs", and the "pub"
  // and "pub/docs" folders the cases connect into.
  void SetUp() override {
    SessionFixture::SetUp();
    engine.setConnectTimeout(std::chrono::seconds(3));
    engine.setReplyTimeout(std::chrono::seconds(3));
    engine.setDataTimeout(std::chrono::seconds(3));
    test::UseEngine(engine);
    root.write("pub/docs/readme.txt", "hello\n");
  }
  void TearDown() override {
    TreeSection& s = section();
    // Closes a session a test left open. Tests that close their own session set the handle to 0 so
    // this does not close it twice.
    if (IsValidHandle(s.sessionHandle)) engine.ftp_close(s.sessionHandle);
    SessionFixture::TearDown();
  }
  // Replaces any earlier server with a fresh one, rooted at the temporary folder, that accepts
  // smith/pw and anonymous logins. A non-empty handler names a class in session_handlers.py; an
  // empty one gives the server's default behaviour.
  void start(const std::string& handler, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--root", root.str(), "--user", "smith:pw", "--anonymous"};
    if (!handler.empty()) {
      args.push_back("--handler");
      args.push_back("session_handlers.py:" + handler);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    server = std::make_unique<ServerProcess>(FtpServerCommand(args));
    ASSERT_TRUE(server->ok()) << handler;
  }
  // Needs start() first, since it reads the running server's port. The host type is left to
  // autodetection unless a test overrides it.
  ConnectParameters params(const std::string& login = "smith", const std::string& password = "pw") {
    ConnectParameters p;
    p.hostName = "127.0.0.1";
    p.port = server->port();
    p.hostType = HOST_AUTODETECT;
    p.login = login;
    p.password = password;
    return p;
  }
  // Puts the parameters where the connect dialog stub returns them. ConnectSection with no profile
  // name then connects as if the user had entered them.
  int connect(const ConnectParameters& p) {
    dialogs.connect = p;
    return ConnectSection(std::nullopt);
  }

  VossikEngine engine;
  TempDir root;
  std::unique_ptr<ServerProcess> server;
};

// Each row gives the handler that imitates a system, the connection's starting folder, and the
// expected host type, current folder and tree depth. For example, UnixHandler started in
// "pub/docs" reads back as "/pub/docs" with depth 3.
TEST_F(RealServerTest, ServerTypesFromSystPwdAndProbes) {
  struct Case {
    const char* handler;
    const char* folder;  // the remote folder of the connection
    int type;
    const char* current;
    int depth;
  };
  const Case cases[] = {
      {"UnixHandler", "pub/docs", HOST_UNIX, "/pub/docs", 3},
      {"VmsMultinetHandler", "DISK$USER:[PUB.DOCS]", HOST_VMS_MULTINET, "DISK$USER:[PUB.DOCS]", 2},
      {"VmsUcxHandler", "DISK$USER:[PUB]", HOST_VMS_UCX, "DISK$USER:[PUB]", 1},
      {"VmHandler", "", HOST_IBM_VM, "SMITH.191", 1},
      {"MvsHandler", "", HOST_IBM_MVS_2, "'SMITH.'", 1},
      {"As400Handler", "", HOST_IBM_AS_400, "257 \"SMITH\" is current library.", 1},
      {"Os2Handler", "pub", HOST_IBM_OS2, "/pub", 2},
      {"DosHandler", "pub", HOST_DOS, "/pub", 2},
      {"FtpDosHandler", "pub/docs", HOST_FTP_DOS, "C:\\pub\\docs", 3},
      {"NtHandler", "pub", HOST_WINDOWS_NT, "\\pub", 2},
      {"NtUnixListingHandler", "", HOST_UNIX, "/", 1},
      {"KalvenorProbeHandler", "", HOST_KALVENOR, "/", 1},
      {"UnknownWordHandler", "", HOST_UNIX, "/", 1},
      {"EmptySystHandler", "", HOST_UNIX, "/", 1},
      {"HugeSystHandler", "", HOST_UNIX, "/", 1},
  };
  // Every row gets its own server and session. The handle is zeroed and the server reset at the
  // end, so the next row and TearDown start clean.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    start(c.handler);
    ConnectParameters p = params();
    p.folder = c.folder;
    ASSERT_EQ(connect(p), kConnected);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
    const TreeSection& s = section();
    EXPECT_EQ(s.hostType, c.type);
    EXPECT_EQ(s.currentFolder.view(), c.current);
    EXPECT_EQ(App().trees[0].depth[1], c.depth);
    // Only UNIX results go through CheckConnectedSection, the listing check that decides a UNIX
    // guess.
    if (s.hostType == HOST_UNIX) {
      EXPECT_EQ(CheckConnectedSection(), kConnected);
    }
    engine.ftp_close(s.sessionHandle);
    section().sessionHandle = 0;
    server.reset();
  }
}

TEST_F(RealServerTest, VmsNavigationEntersAndWalksBack) {
  root.write("pub/docs/src/main.c", "int main;\n");
  start("VmsMultinetHandler");
  ConnectParameters p = params();
  p.folder = "DISK$USER:[PUB.DOCS.SRC]";
  ASSERT_EQ(connect(p), kConnected);
  EXPECT_EQ(App().trees[0].depth[1], 3);
  EXPECT_EQ(section().currentFolder.view(), "DISK$USER:[PUB.DOCS.SRC]");

  // Changing folder directly on the engine bypasses navigation, so RefreshRemoteFolder must follow
  // to read the new current folder from the server.
  ASSERT_EQ(engine.ftp_chdir(section().sessionHandle, "DISK$USER:[PUB]"), 0);
  ASSERT_EQ(RefreshRemoteFolder(0, 1), 0);
  // Entering a subfolder builds a relative VMS target. The following message shows it as
  // "DISK$USER:[.NOPE]".
  EnterRemoteFolder("DOCS", 0, 1);
  ASSERT_EQ(RefreshRemoteFolder(0, 1), 0);
  EXPECT_EQ(section().currentFolder.view(), "DISK$USER:[PUB.DOCS]");
  // MultiNet replies are read like UNIX ones: no separator, the whole path.
  EXPECT_EQ(App().trees[0].folderName.view(), "DISK$USER:[PUB.DOCS]");

  // The server refuses the relative "[.NOPE]" target, and the refusal is reported with the Access
  // Denied wording.
  EnterRemoteFolder("NOPE", 0, 1);
  EXPECT_EQ(prompts.texts().back(),
            "DISK$USER:[.NOPE] : Unable to change to new folder, Access Denied");
}

TEST_F(RealServerTest, LoginDialogues) {
  // 332 and the account: connected without a dialog.
  start("AccountHandler", {"--option", "account=dept7"});
  ConnectParameters p = params();
  p.account = "dept7";
  EXPECT_EQ(connect(p), kConnected);
  EXPECT_TRUE(prompts.messages.empty());
  engine.ftp_close(section().sessionHandle);

  // A wrong password: the retry dialog, then the right one. The message
  // carries the server's refusal.
  start("");
  // Queued answer for the retry dialog: after "wrong" is refused, the dialog returns the right
  // password and the login succeeds.
  dialogs.retries.push_back(LoginFields{"smith", "pw", ""});
  EXPECT_EQ(connect(params("smith", "wrong")), kConnected);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{
                "Unable to Login to remote Host, case sensitive password may be incorrect \n"
                "530 Authentication failed."});
  ASSERT_EQ(dialogs.retriesShown.size(), 1u);
  EXPECT_EQ(dialogs.retriesShown[0].password, "wrong");
  engine.ftp_close(section().sessionHandle);

  // No login name: the anonymous login follows before any dialog.
  prompts.messages.clear();
  // The server was started with --anonymous, so an empty login name succeeds without opening the
  // retry dialog; its count stays at the one from before.
  EXPECT_EQ(connect(params("", "")), kConnected);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(dialogs.retriesShown.size(), 1u);
  engine.ftp_close(section().sessionHandle);

  start("FullHandler");
  EXPECT_EQ(connect(params()), kConnectFailed);
  // Only the first 18 characters are compared: the fixed "Unable to log in." and the first letter
  // of the server's text.
  EXPECT_EQ(prompts.texts().back().substr(0, 18), "Unable to log in.T");
  EXPECT_EQ(section().sessionHandle, 0);
  // The connection itself opened, so no open-failure reason is recorded; the failure came at
  // login.
  EXPECT_TRUE(ConnectionManager().openFailure.empty());
}

TEST_F(RealServerTest, AFailedOpenNamesThePortAndTheReason) {
  start("");
  ConnectParameters p = params();
  // The port stays in the parameters after the server is gone, so the connect is refused.
  server.reset();  // nothing listens there any more
  ASSERT_EQ(connect(p), kConnectFailed);
  // The port is in the connection's name, which the message starts with.
  EXPECT_EQ(section().displayName.str(), "smith@127.0.0.1:" + std::to_string(p.port));
  EXPECT_EQ(ConnectionManager().openFailure, " (Connection refused)");
  // OpenFailureText puts the given port before the stored reason: " port 21" plus " (Connection
  // refused)".
  EXPECT_EQ(OpenFailureText(21), " port 21 (Connection refused)");
}

TEST_F(RealServerTest, UnixCheckRejectsImplausibleListings) {
  start("BadAttributesHandler");
  ConnectParameters p = params();
  // A fixed UNIX type skips autodetection, so only CheckConnectedSection can reject the handler's
  // listing.
  p.hostType = HOST_UNIX;
  ASSERT_EQ(connect(p), kConnected);
  EXPECT_EQ(CheckConnectedSection(), kConnectFailed);
  EXPECT_EQ(prompts.texts().back(),
            "Unable to detect type of Operating System on remote server, please either try again "
            "with correct type or use command line window ");
  EXPECT_EQ(section().sessionHandle, 0);
}

TEST_F(RealServerTest, FirewallConnectionLogsInToTheSocksServer) {
  start("");
  auto socks = StartSocks("proxyuser", "proxypw");
  ASSERT_TRUE(socks);
  setFirewall("127.0.0.1", "proxyuser", "proxypw", socks->port());
  ConnectParameters p = params();
  p.firewallMode = kFirewallSocks5;
  p.folder = "pub";
  ASSERT_EQ(connect(p), kConnected);
  EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
  EXPECT_EQ(section().currentFolder.view(), "/pub");
  engine.ftp_close(section().sessionHandle);
  section().sessionHandle = 0;

  // A wrong proxy password: asked, then connected directly.
  setFirewall("127.0.0.1", "proxyuser", "wrong", socks->port());
  // The single Ok answers the firewall question, and the connection then goes directly to the
  // server.
  prompts.answers = {Answer::Ok};
  ASSERT_EQ(connect(p), kConnected);
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{
                                 "Unable to connect through firewall, ok to connect otherwise?"});
}

TEST_F(RealServerTest, SavedConnectionOpensFromTheProfileFile) {
  start("");
  Profile saved;
  saved.name = "Local";
  saved.host = "127.0.0.1";
  // The profile stores the host type as a keyword string rather than the HOST_ constant used in
  // ConnectParameters.
  saved.hostType = "Autodetect";
  saved.login = "smith";
  saved.password = "pw";
  saved.savePassword = 'Y';
  saved.folder = "pub";
  saved.port = server->port();
  addProfile(saved);
  ASSERT_EQ(ConnectSection(std::string_view("Local")), kConnected);
  EXPECT_EQ(section().currentFolder.view(), "/pub");
  ASSERT_EQ(CheckConnectedSection(), kConnected);
  EXPECT_EQ(App().trees[0].listing.folderNames, std::vector<std::string>{"docs"});
  EXPECT_EQ(prompts.statusTexts.back(), "Connected to host :smith@127.0.0.1:" +
                                            std::to_string(server->port()) + " (not encrypted)");
}

// A saved connection's TLS mode holds on the wire, directly and through
// the SOCKS firewall: vsftpd refuses anonymous logins and listings without
// TLS, and the certificate must be the target server's.
TEST_F(RealServerTest, SavedTlsModeProtectsTheSessionDirectlyAndThroughTheFirewall) {
  // The vsftpd script needs root, so the test is skipped for other users.
  if (geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  TempDir keys;
  const TestCertificate certificate = MakeTestCertificate(keys.str(), "server");
  ASSERT_FALSE(certificate.fingerprint.empty());
  // The engine trusts only this test certificate. A session routed to any other server's
  // certificate would fail the TLS handshake.
  engine.setCaFile(certificate.cert);
  auto socks = StartSocks("proxyuser", "proxypw");
  ASSERT_TRUE(socks);
  setFirewall("127.0.0.1", "proxyuser", "proxypw", socks->port());

  // Each TLS mode runs against its own vsftpd, and each is tried directly and through the SOCKS
  // proxy.
  for (const TlsMode mode : {TlsMode::kExplicit, TlsMode::kImplicit}) {
    std::vector<std::string> argv{
        "bash",         std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh",
        "--root",       root.str(),
        "--tls",        certificate.cert,
        certificate.key};
    if (mode == TlsMode::kImplicit) argv.push_back("--implicit");
    ServerProcess vsftpd(argv);
    ASSERT_TRUE(vsftpd.ok());
    for (const int firewall : {kFirewallNotUsed, kFirewallSocks5}) {
      SCOPED_TRACE(std::string(TlsModeKeyword(mode)) +
                   (firewall == kFirewallSocks5 ? " socks" : ""));
      Profile saved;
      saved.name = "Protected";
      saved.host = "127.0.0.1";
      saved.hostType = "UNIX";
      saved.login = "anonymous";
      saved.savePassword = 'Y';
      saved.folder = "pub";
      saved.port = vsftpd.port();
      saved.firewallMode = firewall;
      addProfile(saved);
      // The TLS mode is stored against the profile name, so it follows addProfile.
      ASSERT_TRUE(StoreTlsMode("Protected", mode));
      ASSERT_EQ(ConnectSection(std::string_view("Protected")), kConnected);
      EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
      EXPECT_TRUE(engine.isProtected(section().sessionHandle));
      ASSERT_EQ(CheckConnectedSection(), kConnected);
      EXPECT_EQ(App().trees[0].listing.folderNames, std::vector<std::string>{"docs"});
      const std::string name = "[TLS] anonymous@127.0.0.1:" + std::to_string(vsftpd.port());
      EXPECT_EQ(section().displayName.view(), name);
      EXPECT_EQ(prompts.statusTexts.back(), "Connected to host :" + name + " (TLS 1.3)");
      engine.ftp_close(section().sessionHandle);
      section().sessionHandle = 0;
      // Cuts the work profile file back to its first record, so the next pass can add "Protected"
      // again.
      ProfileFile file((dir.path() / "Trelvo.WRK").string(), ProfileFile::Mode::ReadWrite);
      ASSERT_TRUE(file.truncateRecords(1));
    }
  }
}

// One downgrade row: the TLS mode asked for, the expected connect result, and the one message
// expected. traceAfter is a trace text the notice must come before; nullptr skips that ordering
// check.
struct WindowDowngradeCase {
  const char* name;
  const char* handler;  // of tls_handlers.py
  TlsMode mode;
  int result;
  const char* told;        // in a message, the status bar and the trace
  const char* traceAfter;  // the notice comes before this in the trace
};

class WindowDowngrades : public RealServerTest,
                         public ::testing::WithParamInterface<WindowDowngradeCase> {};

// "If offered" without TLS is told before the user name goes out, or, with
// only PROT P refused, before the first listing; required TLS with PROT P
// refused ends with that reason, not a question for another password.
TEST_P(WindowDowngrades, AreToldInTimeWithTheirReason) {
  const WindowDowngradeCase& row = GetParam();
  TempDir keys;
  const TestCertificate cert = MakeTestCertificate(keys.str(), "server");
  server = std::make_unique<ServerProcess>(FtpServerCommand(
      {"--root", root.str(), "--user", "smith:pw", "--handler",
       std::string("tls_handlers.py:") + row.handler, "--option", "cert=" + cert.cert, "--option",
       "key=" + cert.key, "--option", "record=" + keys.str() + "/received.txt"}));
  ASSERT_TRUE(server->ok());
  engine.setCaFile(cert.cert);
  // Collects every traced byte into one string, so the position of the notice can be compared with
  // the commands sent. clearTrace does nothing, so nothing collected is lost.
  struct TextTrace : TraceSink {
    std::string text;
    void traceText(FtpHandle, std::string_view, std::string_view bytes) override { text += bytes; }
    void clearTrace() override {}
  } sink;
  test::UseTrace(sink);
  const std::string& trace = sink.text;
  // Tracing is on only around the connect, so the collected text covers the login dialogue.
  SwitchTrace(true);
  ConnectParameters p = params();
  p.tlsMode = row.mode;
  EXPECT_EQ(connect(p), row.result) << trace;
  SwitchTrace(false);
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{row.told}) << trace;
  EXPECT_TRUE(dialogs.retriesShown.empty());
  // When an order is given, the notice must also reach the status bar, and it must appear in the
  // trace before the given command.
  if (row.traceAfter) {
    EXPECT_NE(std::find(prompts.statusTexts.begin(), prompts.statusTexts.end(), row.told),
              prompts.statusTexts.end());
    const std::size_t told = trace.find(row.told);
    EXPECT_NE(told, std::string::npos) << trace;
    EXPECT_LT(told, trace.find(row.traceAfter)) << trace;
  }
  // The session traces into `trace` until it is closed.
  if (IsValidHandle(section().sessionHandle)) engine.ftp_close(section().sessionHandle);
  section().sessionHandle = 0;
}

// AuthRefused must warn before "USER smith" goes out, and ProtRefused before "SYST".
// ProtRefusedRequired fails the connect and has no ordering to check. Each row's name becomes the
// test name's suffix.
INSTANTIATE_TEST_SUITE_P(
    Servers, WindowDowngrades,
    ::testing::Values(
        WindowDowngradeCase{"AuthRefused", "RecordingHandler", TlsMode::kExplicitIfOffered,
                            kConnected,
                            "The server does not offer TLS: the session is not protected, the "
                            "user name and password go in the clear",
                            "USER smith"},
        WindowDowngradeCase{"ProtRefused", "TlsProtRefusedHandler", TlsMode::kExplicitIfOffered,
                            kConnected,
                            "The server refuses protected data connections: listings and files "
                            "go in the clear",
                            "SYST"},
        WindowDowngradeCase{"ProtRefusedRequired", "TlsProtRefusedHandler", TlsMode::kExplicit,
                            kConnectFailed,
                            "The server refuses protected data connections (PROT P) and TLS is "
                            "required: disconnected",
                            nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::test
