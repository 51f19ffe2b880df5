/*
 * Tests the SOCKS5 firewall client's fw_* calls against a real SOCKS server child process and an
 * in-process echo server that plays the target behind it. StartMicrosocks picks a loopback port
 * and waits until the server accepts on it. EchoServer echoes from its own thread. Request fills
 * the packed FirewallRequest record and registers the firewall login before each fw_connect.
 * Events records the socket notifications a session posts to a window while mw_pump runs.
 * BrennalTest gives the library a 5 s timeout for each test and sets it back to 0 afterwards, and
 * the last two tests need no network.
 */
#include "socks/brennal.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stddef.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "socks/credentials.h"
#include "support/server_process.h"

namespace {

using trelvo::test::ServerProcess;

// A message id in the user range. Events::Proc keeps only messages with this id.
constexpr unsigned kNotify = MW_USER + 100;

// A loopback port that was free a moment ago.
int FreePort() {
  // Binding port 0 lets the kernel choose a port. The socket is closed before returning, so
  // another process can take the port first, and 0 comes back if bind or getsockname fails.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// A single blocking connect, true only when something is listening on that loopback port.
bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Debian's microsocks on 127.0.0.1, optionally with a user and password.
// It does not say when it listens, so the port is chosen here and probed.
std::unique_ptr<ServerProcess> StartMicrosocks(const std::string& user = "",
                                               const std::string& pass = "") {
  // Up to 5 attempts, because a port from FreePort can be taken between its close and the server's
  // bind.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string port = std::to_string(FreePort());
    // The shell prints the port as a PORT line and then replaces itself with the server. The
    // second "sh" is $0 and the port is $1, which shift drops before "$@" is passed on.
    std::vector<std::string> argv{
        "sh",        "-c", "echo PORT \"$1\"; shift; exec microsocks \"$@\"",
        "sh",        port, "-i",
        "127.0.0.1", "-p", port};
    if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", pass});
    auto server = std::make_unique<ServerProcess>(argv);
    if (!server->ok()) continue;
    // Probes for up to 200 × 10 ms = 2 s. A server that never accepts is dropped when `server`
    // goes out of scope, and a new port is tried.
    for (int i = 0; i < 200; ++i) {
      if (CanConnect(server->port())) return server;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // No server after 5 attempts. The tests ASSERT_TRUE on the result.
  return nullptr;
}

// The target behind the firewall: echoes what it gets, and closes the
// connection after echoing a chunk that contains "quit". Listens on
// 127.0.0.1 and, where it can, on ::1 with the same port.
class EchoServer {
 public:
  EchoServer() {
    // Stops at the first attempt that gets an IPv4 listener. The IPv6 listener reuses that port
    // and is left out if it cannot bind, for example when ::1 is absent or the port is taken
    // there.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      int v4 = Listen(AF_INET, 0);
      if (v4 < 0) continue;
      sockaddr_in a{};
      socklen_t len = sizeof a;
      getsockname(v4, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin_port);
      listeners_.push_back(v4);
      int v6 = Listen(AF_INET6, port_);
      if (v6 >= 0) listeners_.push_back(v6);
    }
    // The thread starts even when every attempt failed, and port() then reports 0.
    thread_ = std::thread([this] { Run(); });
  }
  // stop_ is set before the join. Run checks it at least every 20 ms, so the destructor waits no
  // longer than about one poll.
  ~EchoServer() {
    stop_ = true;
    thread_.join();
    for (int fd : listeners_) close(fd);
  }
  int port() const { return port_; }
  bool hasIPv6() const { return listeners_.size() > 1; }

 private:
  static int Listen(int family, int port) {
    int fd = socket(family, SOCK_STREAM, 0);
    int one = 1;
    // SO_REUSEADDR lets a port be bound again while earlier connections on it are still closing.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc;
    if (family == AF_INET) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      a.sin6_port = htons(static_cast<uint16_t>(port));
      rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // On a bind or listen failure the socket is closed and -1 is returned, which the constructor
    // treats as no listener.
    if (rc != 0 || listen(fd, 8) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  void Run() {
    std::vector<int> conns;
    while (!stop_) {
      // The poll set is rebuilt on each pass because conns changes. Listeners come first, so an
      // index below listeners_.size() means accept rather than read.
      std::vector<pollfd> fds;
      for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
      for (int fd : conns) fds.push_back({fd, POLLIN, 0});
      // The 20 ms timeout makes a quiet loop come back to the stop_ check.
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (i < listeners_.size()) {
          int c = accept(fds[i].fd, nullptr, nullptr);
          if (c >= 0) conns.push_back(c);
          continue;
        }
        char buf[4096];
        ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
        // A connection is closed on end of file, on an error, or on a chunk containing "quit".
        // That chunk is echoed first, so the client gets "quit" back and then the close.
        bool quit =
            n <= 0 || std::string(buf, static_cast<size_t>(n)).find("quit") != std::string::npos;
        if (n > 0) send(fds[i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (quit) {
          close(fds[i].fd);
          std::erase(conns, fds[i].fd);
        }
      }
    }
    for (int fd : conns) close(fd);
  }

  int port_ = 0;
  std::vector<int> listeners_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A window whose procedure stores each kNotify message's (wParam, lParam). The Events object is
// fetched again through mw_window_user.
struct Events {
  std::vector<std::pair<uintptr_t, intptr_t>> seen;  // socket, select reply
  mw_window window = 0;
  Events() { window = mw_create_window(&Proc, this); }
  ~Events() { mw_destroy_window(window); }
  static intptr_t Proc(mw_window w, unsigned msg, uintptr_t wp, intptr_t lp) {
    if (msg == kNotify) static_cast<Events*>(mw_window_user(w))->seen.push_back({wp, lp});
    return mw_def_window_proc(w, msg, wp, lp);
  }
  // MW_SELECTEVENT takes the event kind out of the stored reply, so this asks whether that kind
  // was ever delivered.
  bool has(unsigned event) const {
    for (auto& [s, lp] : seen)
      if (MW_SELECTEVENT(lp) == event) return true;
    return false;
  }
  // Pumps for at most 300 × 10 ms = 3 s and returns whether or not the event came; callers assert
  // afterwards.
  void pumpUntil(unsigned event) {
    for (int i = 0; i < 300 && !has(event); ++i) mw_pump(10);
  }
};

// A request as the telnet library hands it over.
struct Request {
  // One reply-code character plus its terminator. It starts as "0", so a failure that never
  // received a reply leaves "0".
  char reply[2] = {'0', '\0'};
  std::string firewallHost = "127.0.0.1";
  std::string target = "127.0.0.1";
  std::string user, password;
  FirewallRequest fr{};

  // Both ports are cut to 16 bits. A firewall port of 0 builds the noPort case.
  Request(int firewallPort, int targetPort) {
    fr.replyText = reply;
    fr.firstFlag = 1;
    fr.secondFlag = 1;
    fr.firewallPort = static_cast<uint16_t>(firewallPort);
    fr.targetPort = static_cast<uint16_t>(targetPort);
  }
  // The request, with the firewall's login (or none) registered for it.
  FirewallRequest* get() {
    // The pointers are taken here rather than in the constructor because tests change firewallHost
    // and target after construction. They stay valid only while those strings are unchanged.
    fr.firewallHost = firewallHost.c_str();
    fr.targetHost = target.c_str();
    // The login is registered for the firewall's host and port. An empty user withdraws an earlier
    // one (see the credentials test), so each case starts from its own login only. Port 0 is
    // skipped because fw_set_credentials refuses it.
    if (fr.firewallPort != 0) {
      EXPECT_EQ(
          fw_set_credentials(fr.firewallHost, fr.firewallPort, user.c_str(), password.c_str()), 0);
    }
    return &fr;
  }
};

// Sends text through the tunnel and reads the echo back.
std::string RoundTrip(int fd, const std::string& text) {
  // The whole text has to go out in one send; anything short is reported as a text that will not
  // match.
  if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
    return "<send failed>";
  std::string got;
  // Reads until as many bytes as were sent have arrived, waiting up to 5 s per poll. On a timeout
  // or close it returns what came, so a short echo fails the comparison.
  while (got.size() < text.size()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

class BrennalTest : public ::testing::Test {
 protected:
  void SetUp() override { fw_set_timeout_ms(5000); }
  // Resets the timeout so a value a test sets, such as the 200 ms below, does not carry into later
  // tests.
  void TearDown() override { fw_set_timeout_ms(0); }
  EchoServer echo;
};

TEST_F(BrennalTest, ConnectsThroughAndReportsEventsLikeASocket) {
  auto socks = StartMicrosocks();
  ASSERT_TRUE(socks);
  Events ev;
  intptr_t session = fw_open(ev.window, kNotify);
  ASSERT_NE(session, 0);
  // A session that was opened but never connected has no socket.
  EXPECT_EQ(fw_get_socket(session), -1);
  Request req(socks->port(), echo.port());
  // Set to 'x' so the check for "0" proves that fw_connect wrote the reply code.
  req.reply[0] = 'x';
  ASSERT_GE(fw_connect(session, req.get()), 0);
  EXPECT_STREQ(req.reply, "0");
  int fd = fw_get_socket(session);
  ASSERT_GE(fd, 0);

  ASSERT_EQ(send(fd, "hello", 5, MSG_NOSIGNAL), 5);
  ev.pumpUntil(MW_FD_READ);
  ASSERT_TRUE(ev.has(MW_FD_READ));
  // The first notification names the tunnel's own socket, the same descriptor fw_get_socket
  // returned.
  EXPECT_EQ(ev.seen[0].first, static_cast<uintptr_t>(fd));
  char buf[16];
  ASSERT_EQ(recv(fd, buf, sizeof buf, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");

  // The target hangs up: the close comes through the firewall, once.
  ASSERT_EQ(send(fd, "quit", 4, MSG_NOSIGNAL), 4);
  // The echoed "quit" is read off on each round while waiting, for up to about 3 s, so the close
  // is what is left to report.
  for (int i = 0; i < 300 && !ev.has(MW_FD_CLOSE); ++i) {
    mw_pump(10);
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }
  ASSERT_TRUE(ev.has(MW_FD_CLOSE));
  // The close is reported with no error code.
  EXPECT_EQ(MW_SELECTERROR(ev.seen.back().second), 0u);

  // A second connect on a connected session is refused.
  EXPECT_EQ(fw_connect(session, req.get()), FW_ERR_ARGUMENT);
  fw_close(session);
  // After close the session has no socket left.
  EXPECT_EQ(fw_get_socket(session), -1);
  fw_close(session);  // a second close is harmless
}

TEST_F(BrennalTest, TargetAsIPv4IPv6OrName) {
  auto socks = StartMicrosocks();
  ASSERT_TRUE(socks);
  // "localhost" goes out as a name for the firewall to resolve. "::1" is tried only when the echo
  // server also listens on IPv6.
  std::vector<std::string> targets{"127.0.0.1", "localhost"};
  if (echo.hasIPv6()) targets.push_back("::1");
  for (const auto& target : targets) {
    SCOPED_TRACE(target);
    intptr_t session = fw_open(0, 0);  // no window: no events, still a socket
    Request req(socks->port(), echo.port());
    req.target = target;
    ASSERT_EQ(fw_connect(session, req.get()), 0);
    EXPECT_EQ(RoundTrip(fw_get_socket(session), "ping " + target), "ping " + target);
    fw_close(session);
  }
}

TEST_F(BrennalTest, UsernameAndPassword) {
  auto socks = StartMicrosocks("ann", "s3cret");
  ASSERT_TRUE(socks);
  struct Case {
    const char* user;
    const char* password;
    int expected;
  };
  // The last case offers only "no authentication", which this server, started with a login, turns
  // down.
  const Case cases[] = {
      {"ann", "s3cret", 0},
      {"ann", "wrong", FW_ERR_AUTH},
      {"bob", "s3cret", FW_ERR_AUTH},
      {"", "", FW_ERR_AUTH},  // only "no authentication" offered: the firewall wants more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    intptr_t session = fw_open(0, 0);
    Request req(socks->port(), echo.port());
    req.user = c.user;
    req.password = c.password;
    EXPECT_EQ(fw_connect(session, req.get()), c.expected);
    // None of the failures got far enough to receive a reply code, so the initial "0" stays.
    EXPECT_STREQ(req.reply, "0");  // no reply to a request was had on failure
    if (c.expected == 0)
      EXPECT_EQ(RoundTrip(fw_get_socket(session), "in"), "in");
    else
      EXPECT_EQ(fw_get_socket(session), -1);
    fw_close(session);
  }
}

TEST_F(BrennalTest, TargetRefusedKeepsTheFirewallsReplyCode) {
  auto socks = StartMicrosocks();
  ASSERT_TRUE(socks);
  intptr_t session = fw_open(0, 0);
  // A port from FreePort with nothing listening, so the firewall's own connect to the target is
  // refused and its reply code is handed back.
  Request req(socks->port(), FreePort());
  EXPECT_EQ(fw_connect(session, req.get()), FW_ERR_REPLY);
  EXPECT_STREQ(req.reply, "5");  // connection refused
  EXPECT_EQ(fw_get_socket(session), -1);
  fw_close(session);
}

TEST_F(BrennalTest, FirewallUnreachableOrSilent) {
  intptr_t session = fw_open(0, 0);
  // Nothing listens on the firewall port itself, so the failure comes before any SOCKS exchange.
  Request refused(FreePort(), echo.port());
  EXPECT_EQ(fw_connect(session, refused.get()), FW_ERR_CONNECT);

  // A firewall that takes the connection and never answers.
  int silent = socket(AF_INET, SOCK_STREAM, 0);
  // This socket listens but never accepts. The kernel still completes the TCP handshake, so the
  // connect succeeds and the greeting gets no answer.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(listen(silent, 1), 0);
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
  // A short timeout keeps the test quick. TearDown sets it back.
  fw_set_timeout_ms(200);
  Request hung(ntohs(a.sin_port), echo.port());
  EXPECT_EQ(fw_connect(session, hung.get()), FW_ERR_TIMEOUT);
  EXPECT_EQ(fw_get_socket(session), -1);
  close(silent);
  fw_close(session);
}

TEST_F(BrennalTest, BadArgumentsAreRefused) {
  Events ev;
  // A window that has already been destroyed gives a stale handle, which fw_open refuses with 0.
  mw_window gone = mw_create_window(&Events::Proc, nullptr);
  mw_destroy_window(gone);
  EXPECT_EQ(fw_open(gone, kNotify), 0);

  intptr_t session = fw_open(ev.window, kNotify);
  ASSERT_NE(session, 0);
  // Ports 1080 and 21 are never contacted: every call below is expected to fail its argument
  // checks first.
  Request req(1080, 21);
  // session + 1000 is an id that fw_open did not return.
  EXPECT_EQ(fw_connect(session + 1000, req.get()), FW_ERR_ARGUMENT);
  EXPECT_EQ(fw_connect(session, nullptr), FW_ERR_ARGUMENT);
  Request noPort(0, 21);
  EXPECT_EQ(fw_connect(session, noPort.get()), FW_ERR_ARGUMENT);
  // noHost is req's own record, with its pointers refreshed by get(), and only the target cleared
  // afterwards.
  FirewallRequest* noHost = req.get();
  noHost->targetHost = nullptr;
  EXPECT_EQ(fw_connect(session, noHost), FW_ERR_ARGUMENT);
  EXPECT_EQ(fw_get_socket(session + 1000), -1);
  fw_close(session + 1000);
  fw_close(session);
}

// The record is exactly the documented one: its fields in order, packed,
// pointers as wide as this build's, the target port last.
TEST(FirewallRequestLayout, FieldsInOrderPackedTargetPortLast) {
  // With 8-byte pointers the expected offsets are 0, 8, 9, 10, 14, 22, 30 and 32, and the size is
  // 34. This means no padding anywhere: two 1-byte flags, a 4-byte reserved field and two 2-byte
  // ports.
  constexpr size_t P = sizeof(void*);
  const std::pair<size_t, size_t> fields[] = {
      {offsetof(FirewallRequest, replyText), 0},
      {offsetof(FirewallRequest, firstFlag), P},
      {offsetof(FirewallRequest, secondFlag), P + 1},
      {offsetof(FirewallRequest, reserved), P + 2},
      {offsetof(FirewallRequest, firewallHost), P + 6},
      {offsetof(FirewallRequest, targetHost), 2 * P + 6},
      {offsetof(FirewallRequest, firewallPort), 3 * P + 6},
      {offsetof(FirewallRequest, targetPort), 3 * P + 8},
  };
  for (const auto& [actual, expected] : fields) EXPECT_EQ(actual, expected);
  EXPECT_EQ(sizeof(FirewallRequest), 3 * P + 10);
}

// Credentials are keyed by firewall host and port together.
TEST(FirewallCredentials, RegisteredPerFirewallReplacedAndWithdrawn) {
  ASSERT_EQ(fw_set_credentials("proxy.test", 1080, "ann", "one"), 0);
  ASSERT_EQ(fw_set_credentials("proxy.test", 1081, "bob", "two"), 0);
  ASSERT_EQ(fw_set_credentials("proxy.test", 1080, "ann", "three"), 0);  // replaces
  auto ann = brennal::FindCredentials("proxy.test", 1080);
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->user, "ann");
  EXPECT_EQ(ann->password, "three");
  EXPECT_EQ(brennal::FindCredentials("proxy.test", 1081)->user, "bob");
  EXPECT_FALSE(brennal::FindCredentials("other.test", 1080));

  // An empty or a null user both withdraw the login, whatever password comes with it.
  for (const char* none : {"", static_cast<const char*>(nullptr)}) {
    ASSERT_EQ(fw_set_credentials("proxy.test", 1080, "ann", "x"), 0);
    EXPECT_EQ(fw_set_credentials("proxy.test", 1080, none, "ignored"), 0);
    EXPECT_FALSE(brennal::FindCredentials("proxy.test", 1080));
  }
  EXPECT_TRUE(brennal::FindCredentials("proxy.test", 1081));  // the other port keeps its own

  // 255 is the largest length a one-byte length field can hold, as in the SOCKS5 password message.
  // 256 is one past it.
  const std::string longest(255, 'u'), tooLong(256, 'u');
  struct Row {
    const char* host;
    unsigned port;
    const char* user;
    const char* password;
    int result;
  };
  // 65536 is one past the largest 16-bit port. Each error row is checked on its own.
  const Row rows[] = {
      {"proxy.test", 1082, longest.c_str(), longest.c_str(), 0},
      {nullptr, 1080, "ann", "pw", FW_ERR_ARGUMENT},
      {"", 1080, "ann", "pw", FW_ERR_ARGUMENT},
      {"proxy.test", 0, "ann", "pw", FW_ERR_ARGUMENT},
      {"proxy.test", 65536, "ann", "pw", FW_ERR_ARGUMENT},
      {"proxy.test", 1083, tooLong.c_str(), "pw", FW_ERR_ARGUMENT},
      {"proxy.test", 1083, "ann", tooLong.c_str(), FW_ERR_ARGUMENT},
  };
  for (const Row& row : rows)
    EXPECT_EQ(fw_set_credentials(row.host, row.port, row.user, row.password), row.result);
  // None of the refused rows registered anything for port 1083.
  EXPECT_FALSE(brennal::FindCredentials("proxy.test", 1083));
}

}  // namespace
