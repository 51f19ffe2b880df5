// What travels on the wire: a relay between the engine and the server keeps
// every byte of the control and data connections, so a test can show that
// a protected session carries neither the password nor the files in the
// clear, and that a plain session does (the relay does see the traffic).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <thread>

#include "tls_fixture.h"

namespace trelvo::test {
namespace {

// Listens on 127.0.0.2 and forwards each connection to the same port on
// 127.0.0.1, the control connection's to the server's port. The engine
// connects its passive data connections to the address it talks to, so a
// server whose passive ports are the relay's data ports is reached through
// the relay alone.
class Relay {
 public:
  static constexpr int kDataPorts = 4;

  Relay() {
    if (pipe(wake_) < 0) return;
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 50 && listeners_.empty(); ++attempt) {
      const int base = 30000 + static_cast<int>(random() % 30000);
      for (int port = base; port < base + kDataPorts; ++port) {
        // The server must be able to listen on the same port of 127.0.0.1.
        const int probe = Listen("127.0.0.1", port);
        const int fd = probe >= 0 ? Listen("127.0.0.2", port) : -1;
        if (probe >= 0) close(probe);
        if (fd < 0) break;
        listeners_.push_back({fd, port});
      }
      if (static_cast<int>(listeners_.size()) == kDataPorts) {
        dataBase_ = base;
        break;
      }
      for (const Listener& l : listeners_) close(l.fd);
      listeners_.clear();
    }
    const int control = Listen("127.0.0.2", 0);
    if (control < 0) return;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(control, reinterpret_cast<sockaddr*>(&bound), &length) < 0) {
      close(control);
      return;
    }
    port_ = ntohs(bound.sin_port);
    listeners_.push_back({control, 0});
  }

  ~Relay() {
    if (acceptor_.joinable()) {
      const char stop = 's';
      if (write(wake_[1], &stop, 1) != 1) ADD_FAILURE() << "cannot stop the relay";
      acceptor_.join();
    }
    {
      // Ends the pumps blocked in their reads.
      std::lock_guard lock(mutex_);
      for (int fd : connections_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : pumps_) t.join();
    for (int fd : connections_) close(fd);
    for (const Listener& l : listeners_) close(l.fd);
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  bool ok() const { return port_ > 0 && dataBase_ > 0; }
  int port() const { return port_; }
  // The server's passive ports, "LOW-HIGH".
  std::string dataPorts() const {
    return std::to_string(dataBase_) + "-" + std::to_string(dataBase_ + kDataPorts - 1);
  }

  void start(int serverPort) {
    serverPort_ = serverPort;
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  // Every byte seen so far, each direction of each connection appended as
  // it came.
  std::string seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Bytes that went over data connections.
  long long dataBytes() const {
    std::lock_guard lock(mutex_);
    return dataBytes_;
  }

 private:
  struct Listener {
    int fd;
    int port;  // 0: the control connection's
  };

  static int Listen(const char* address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || listen(fd, 8) < 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  static int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  void acceptLoop() {
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
    for (const Listener& l : listeners_) fds.push_back({l.fd, POLLIN, 0});
    for (;;) {
      if (poll(fds.data(), fds.size(), 10000) < 0 && errno != EINTR) {
        ADD_FAILURE() << "relay poll failed";
        return;
      }
      if (fds[0].revents) return;
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const Listener& l = listeners_[i - 1];
        const int client = accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = Connect(l.port ? l.port : serverPort_);
        // Small TLS records pass at once, as they would without the relay.
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (server >= 0) setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(mutex_);
        connections_.push_back(client);
        if (server < 0) {
          shutdown(client, SHUT_RDWR);
          continue;
        }
        connections_.push_back(server);
        const bool data = l.port != 0;
        pumps_.emplace_back([this, client, server, data] { pump(client, server, data); });
        pumps_.emplace_back([this, client, server, data] { pump(server, client, data); });
      }
    }
  }

  // One direction of a connection, kept before it is passed on; the end of
  // the data (or a reset) is passed on as the end of the data.
  void pump(int from, int to, bool data) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(from, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      {
        std::lock_guard lock(mutex_);
        seen_.append(buffer, static_cast<std::size_t>(n));
        if (data) dataBytes_ += n;
      }
      ssize_t sent = 0;
      while (sent < n) {
        const ssize_t m = send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
        if (m < 0 && errno == EINTR) continue;
        if (m <= 0) break;
        sent += m;
      }
      if (sent < n) break;
    }
    shutdown(to, SHUT_WR);
  }

  int wake_[2] = {-1, -1};
  int port_ = 0;
  int dataBase_ = 0;
  int serverPort_ = 0;
  std::vector<Listener> listeners_;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> pumps_;
  std::vector<int> connections_;
  std::string seen_;
  long long dataBytes_ = 0;
};

struct WireCase {
  const char* name;
  const char* handler;
  TlsMode mode;
};

class TlsWire : public EngineFixture, public ::testing::WithParamInterface<WireCase> {};

TEST_P(TlsWire, KeepsPasswordAndFilesOffTheWire) {
  const WireCase& row = GetParam();
  const bool plain = row.mode == TlsMode::kPlain;
  TempDir keys;
  const Certificate cert = MakeCertificate(keys, "server", "IP:127.0.0.1");
  ASSERT_FALSE(cert.fingerprint.empty());
  const std::string password = "Wire-Pass-5831";
  std::string download;
  while (download.size() < 64 * 1024) download += "Ledger of the downloaded file. ";
  std::string upload;
  while (upload.size() < 64 * 1024) upload += "Minutes of the uploaded file. ";
  root_.write("quarterly-figures.txt", download);

  Relay relay;
  ASSERT_TRUE(relay.ok());
  std::vector<std::string> args = TlsHandlerArgs(row.handler, cert, false);
  args.insert(args.end(),
              {"--user", "carol:" + password, "--option", "passive=" + relay.dataPorts()});
  auto server = StartServer(root_, args);
  ASSERT_TRUE(server->ok());
  relay.start(server->port());

  engine_.setTlsMode(row.mode);
  // The certificate names 127.0.0.1; the relay is 127.0.0.2.
  engine_.setFingerprint(cert.fingerprint);
  const FtpHandle h = engine_.ftp_open(0, "127.0.0.2", relay.port());
  ASSERT_TRUE(IsValidHandle(h)) << engine_.lastOpenNotes();
  std::string trace;
  engine_.ftp_set_trace(h, AppendTrace, &trace);
  ASSERT_EQ(engine_.ftp_login(h, "carol", password.c_str()), 0) << trace;
  EXPECT_EQ(engine_.isProtected(h), !plain);
  Collected names;
  ASSERT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0) << trace;
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "quarterly-figures.txt", CollectSink, &got), 0) << trace;
  EXPECT_TRUE(got.data == download);
  Feed feed{upload};
  ASSERT_EQ(engine_.ftp_put(h, 0, "minutes.txt", FeedSource, &feed), 0) << trace;
  EXPECT_TRUE(root_.read("minutes.txt") == upload);
  EXPECT_EQ(engine_.ftp_close(h), 0);

  // The data did go through the relay, in whatever form.
  EXPECT_GE(relay.dataBytes(), static_cast<long long>(download.size() + upload.size()));
  const std::string wire = relay.seen();
  const struct {
    std::string text;
    const char* what;
  } secrets[] = {
      {"PASS ", "the PASS command"},
      {password, "the password"},
      {"USER carol", "the user name"},
      {"quarterly-figures", "a listed name"},
      {download.substr(0, 64), "the downloaded file"},
      {upload.substr(0, 64), "the uploaded file"},
  };
  for (const auto& s : secrets) EXPECT_EQ(wire.find(s.text) != std::string::npos, plain) << s.what;
  // The command starts a line; a FEAT reply lists " AUTH TLS" indented.
  EXPECT_EQ(wire.find("\nAUTH TLS") != std::string::npos, row.mode == TlsMode::kExplicit);
}

INSTANTIATE_TEST_SUITE_P(Pyftpdlib, TlsWire,
                         ::testing::Values(WireCase{"Plain", "TlsHandler", TlsMode::kPlain},
                                           WireCase{"Explicit", "TlsHandler", TlsMode::kExplicit},
                                           WireCase{"Implicit", "ImplicitTlsHandler",
                                                    TlsMode::kImplicit}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::test
