// Connections through a real SOCKS5 firewall (Debian's microsocks).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "socks/brennal.h"
#include "support/server_process.h"
#include "telnet_peer.h"

namespace qelnar_test {
namespace {

using trelvo::test::ServerProcess;

// The probe listener closes on return, so the port is free only at that moment; start_socks picks
// a fresh port when a start fails.
unsigned free_port() {
  Listener probe;
  return probe.port();
}

bool can_connect(unsigned port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // The descriptor is closed whether or not the connect succeeded; success only means that
  // something accepts on that loopback port.
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// microsocks does not say when it listens: the port is chosen here and probed.
std::unique_ptr<ServerProcess> start_socks(const std::string& user = "",
                                           const std::string& password = "") {
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string port = std::to_string(free_port());
    std::vector<std::string> argv{
        "sh",        "-c", "echo PORT \"$1\"; shift; exec microsocks \"$@\"",
        "sh",        port, "-i",
        "127.0.0.1", "-p", port};
    // Login options are added only for a nonempty user, and then microsocks demands a username and
    // password.
    if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", password});
    auto server = std::make_unique<ServerProcess>(argv);
    if (!server->ok()) continue;
    // Each attempt probes up to 200 times at 10 ms, about two seconds; after five attempts the
    // caller gets null and its ASSERT_TRUE fails.
    for (int i = 0; i < 200; ++i) {
      if (can_connect(static_cast<unsigned>(server->port()))) return server;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return nullptr;
}

// A request, with the firewall's login (or none) registered for it.
struct Request {
  // replyText points at this member, so a Request must stay where it was built, because a copy
  // would still point at the original's buffer.
  char reply[2] = {'0', '\0'};
  FirewallRequest record{};
  Request(unsigned firewall_port, unsigned target_port, const char* user = nullptr,
          const char* password = nullptr) {
    record.replyText = reply;
    record.firstFlag = 1;
    record.secondFlag = 1;
    record.firewallHost = "127.0.0.1";
    record.targetHost = "127.0.0.1";
    record.firewallPort = static_cast<uint16_t>(firewall_port);
    record.targetPort = static_cast<uint16_t>(target_port);
    // The login is registered for the firewall's host and port before any open; null user and
    // password register none.
    EXPECT_EQ(fw_set_credentials(record.firewallHost, firewall_port, user, password), 0);
  }
};

TEST(Firewall, TelnetThroughSocks) {
  struct Row {
    const char* user;
    const char* password;
  };
  for (Row row : {Row{nullptr, nullptr}, Row{"ftpuser", "s3cret"}}) {
    SCOPED_TRACE(row.user ? row.user : "no credentials");
    auto socks = row.user ? start_socks(row.user, row.password) : start_socks();
    ASSERT_TRUE(socks);
    Listener target;
    CallerWindow caller;
    Request request(static_cast<unsigned>(socks->port()), target.port(), row.user, row.password);
    tnet_handle h = tnet_fw_open(caller.id(), "ANSI", CallerWindow::kMessage, &request.record);
    ASSERT_NE(h, 0u) << tnet_error();
    Peer peer(target.accept_one());
    ASSERT_TRUE(peer.ok());

    // The greeting embeds IAC DO 24 between the text and the line end; the library must strip it
    // from the data and answer IAC WILL 24.
    peer.send(Bytes{'2', '2', '0', 255, 253, 24, '\r', '\n'});
    // A notice with reason 0 has to arrive before the data is read.
    ASSERT_TRUE(caller.wait_for(0));
    EXPECT_EQ(read_all(h), "220\r\n");
    EXPECT_EQ(peer.receive(), (Bytes{255, 251, 24}));
    EXPECT_EQ(tnet_write(h, "QUIT\r\n", 6), 6);
    EXPECT_EQ(peer.receive(), (Bytes{'Q', 'U', 'I', 'T', '\r', '\n'}));
    EXPECT_EQ(tnet_local_addr(h), 0x7f000001ul);

    EXPECT_EQ(tnet_close(h), 0);
    EXPECT_TRUE(peer.sees_end());
    // Posted notices arrive only when the message loop is pumped, so the close notice is counted
    // after mw_pump.
    mw_pump(0);
    EXPECT_EQ(caller.count(1), 1);
    EXPECT_EQ(caller.notices.back().reason, 1);
  }
}

// A caller that allocates exactly the documented record (the target port is
// its last field) on the heap: nothing past its end may be read, and the
// firewall's login, when it wants one, still gets through.
TEST(Firewall, RequestOfExactlyTheDocumentedLayout) {
  // The size runs up to the end of targetPort; the static_assert proves that no padding or later
  // field follows, so malloc(kSize) holds exactly one record.
  constexpr size_t kSize = offsetof(FirewallRequest, targetPort) + sizeof(uint16_t);
  static_assert(sizeof(FirewallRequest) == kSize);
  struct Row {
    const char* user;
    const char* password;
  };
  for (Row row : {Row{nullptr, nullptr}, Row{"ftpuser", "s3cret"}}) {
    SCOPED_TRACE(row.user ? row.user : "no credentials");
    auto socks = row.user ? start_socks(row.user, row.password) : start_socks();
    ASSERT_TRUE(socks);
    Listener target;
    // No Request object is used here, so the login is registered directly, before the record is
    // filled.
    ASSERT_EQ(fw_set_credentials("127.0.0.1", static_cast<unsigned>(socks->port()), row.user,
                                 row.password),
              0);
    // It starts as "x", so the check below shows that the library wrote "0" into it.
    char reply[2] = {'x', '\0'};
    auto* request = static_cast<FirewallRequest*>(malloc(kSize));
    ASSERT_NE(request, nullptr);
    memset(request, 0, kSize);
    request->replyText = reply;
    request->firstFlag = 1;
    request->secondFlag = 1;
    request->firewallHost = "127.0.0.1";
    request->targetHost = "127.0.0.1";
    request->firewallPort = static_cast<uint16_t>(socks->port());
    request->targetPort = static_cast<uint16_t>(target.port());
    tnet_handle h = tnet_fw_open(0, "ANSI", 0, request);
    EXPECT_NE(h, 0u) << tnet_error();
    Peer peer(target.accept_one());
    EXPECT_TRUE(peer.ok());
    EXPECT_STREQ(reply, "0");
    if (h != 0) tnet_close(h);
    free(request);
  }
}

TEST(Firewall, Failures) {
  auto socks = start_socks("ftpuser", "s3cret");
  ASSERT_TRUE(socks);
  Listener target;
  unsigned socks_port = static_cast<unsigned>(socks->port());

  Request wrong(socks_port, target.port(), "ftpuser", "wrong");
  // The firewall refuses the wrong password, which gives handle 0 and a connect error.
  EXPECT_EQ(tnet_fw_open(0, "ANSI", 0, &wrong.record), 0u);
  EXPECT_EQ(tnet_error(), TNET_ERR_CONNECT);

  // With no login registered for a firewall that requires one, the open fails the same way.
  Request none(socks_port, target.port());
  EXPECT_EQ(tnet_fw_open(0, "ANSI", 0, &none.record), 0u);
  EXPECT_EQ(tnet_error(), TNET_ERR_CONNECT);

  // Port 0 means the telnet port, written back into the caller's record.
  Request telnet(socks_port, 0, "ftpuser", "s3cret");
  tnet_handle h = tnet_fw_x_open(0, "ANSI", 0, 2, 1024, 0, nullptr, &telnet.record);
  if (h != 0) tnet_close(h);  // something listens on the telnet port here
  EXPECT_EQ(telnet.record.targetPort, 23);

  // A null record also gives handle 0 and the connect error.
  EXPECT_EQ(tnet_fw_open(0, "ANSI", 0, nullptr), 0u);
  EXPECT_EQ(tnet_error(), TNET_ERR_CONNECT);
}

}  // namespace
}  // namespace qelnar_test
