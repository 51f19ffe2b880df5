// The protocol state machine behind the exported functions, as the peer sees it:
// bytes in, data out, reply bytes and option notifications.
#include <gtest/gtest.h>

#include "telnet_peer.h"

namespace qelnar_test {
namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WILL = 251, SB = 250, SE = 240, AO = 245,
                        DM = 242;
constexpr intptr_t option_reason(int option) { return option * 65536 + 8; }

// head, `count` times `fill`, then tail: built at its final size.
Bytes framed(const Bytes& head, size_t count, unsigned char fill, const Bytes& tail) {
  Bytes out(head.size() + count + tail.size(), fill);
  std::copy(head.begin(), head.end(), out.begin());
  std::copy(tail.begin(), tail.end(), out.end() - static_cast<ptrdiff_t>(tail.size()));
  return out;
}

// One open connection with its peer and caller window.
struct Connection {
  Listener listener;
  CallerWindow caller;
  tnet_handle h = 0;
  std::unique_ptr<Peer> peer;

  explicit Connection(tnet_callback callback = nullptr, int buffer_size = 1024,
                      const char* term = "ANSI") {
    h = tnet_x_open(caller.id(), "127.0.0.1", listener.port(), term, CallerWindow::kMessage, 5,
                    buffer_size, 0, callback);
    peer = std::make_unique<Peer>(listener.accept_one());
  }
  ~Connection() {
    if (h != 0) tnet_close(h);
  }
  // Sends the bytes, lets the library read them all and returns the data.
  std::string feed(const Bytes& bytes) {
    peer->send(bytes);
    return read_all(h);
  }
  // Option notifications only, in order.
  std::vector<intptr_t> option_notices() {
    mw_pump(0);
    std::vector<intptr_t> out;
    for (const Notice& n : caller.notices)
      if ((n.reason & 0xFFFF) == 8) out.push_back(n.reason);
    return out;
  }
};

// The engine's own rules are covered by the transcripts (transcripts/*.in);
// here: received bytes reach it from the socket, and its replies and
// notifications leave through the socket and the caller's window.
TEST(Protocol, EngineWorksOverTheSocket) {
  Connection conn;
  ASSERT_NE(conn.h, 0u);
  ASSERT_TRUE(conn.peer->ok());
  EXPECT_EQ(conn.feed({'l', IAC, WILL, 3, 'o', IAC, IAC, IAC, SB, 24, 1, IAC, SE, 'g', IAC, AO}),
            "lo\xffg");
  EXPECT_EQ(conn.peer->receive(),
            (Bytes{IAC, DO, 3, IAC, SB, 24, 0, 'A', 'N', 'S', 'I', IAC, SE, IAC, DM}));
  EXPECT_EQ(conn.option_notices(), std::vector<intptr_t>{option_reason(3)});
  EXPECT_EQ(conn.caller.notices.front().handle, conn.h);
}

TEST(Protocol, RequestsSendOnlyWhatChangesState) {
  Connection conn;
  ASSERT_NE(conn.h, 0u);
  EXPECT_EQ(tnet_binary(conn.h, 1), 1);
  EXPECT_EQ(conn.peer->receive(), (Bytes{IAC, DO, 0, IAC, WILL, 0}));
  EXPECT_EQ(tnet_option_status(conn.h, 0), 4 | 8);

  conn.feed({IAC, WILL, 1});
  EXPECT_EQ(conn.peer->receive(), (Bytes{IAC, DO, 1}));
  EXPECT_EQ(tnet_option_status(conn.h, 1), 2 | 8 | 32);
  // Remote echo is in effect already: nothing to send, but a request of
  // our own clears the accept bits.
  EXPECT_EQ(tnet_remote(conn.h), 1);
  EXPECT_EQ(conn.peer->receive(50), Bytes{});
  EXPECT_EQ(tnet_option_status(conn.h, 1), 2 | 8);
  EXPECT_EQ(tnet_local(conn.h), 1);
  EXPECT_EQ(conn.peer->receive(), (Bytes{IAC, DONT, 1}));
  EXPECT_EQ(tnet_option_status(conn.h, 1), 2);

  EXPECT_EQ(tnet_binary(conn.h, 0), 1);
  EXPECT_EQ(conn.peer->receive(50), Bytes{});  // BINARY was never enabled
  EXPECT_EQ(tnet_option_status(conn.h, 0), 0);
  // Requests never notify.
  EXPECT_EQ(conn.option_notices(), std::vector<intptr_t>{option_reason(1)});
}

TEST(Protocol, OptionStatusRange) {
  Connection conn;
  ASSERT_NE(conn.h, 0u);
  EXPECT_EQ(tnet_option_status(conn.h, 1), 32);
  EXPECT_EQ(tnet_option_status(conn.h, 3), 32);
  EXPECT_EQ(tnet_option_status(conn.h, 24), 16);
  EXPECT_EQ(tnet_option_status(conn.h, 31), 0);
  for (int bad : {32, -1, 255}) {
    EXPECT_EQ(tnet_option_status(conn.h, bad), -1) << bad;
    EXPECT_EQ(tnet_error(), -1);
  }
}

// What the callback saw, and what it answers.
std::vector<Bytes> g_commands;
int g_callback_result = 0;
int record_command(tnet_handle, unsigned char* bytes, int count) {
  g_commands.emplace_back(bytes, bytes + count);
  return g_callback_result;
}

TEST(Protocol, CommandBufferIsClamped) {
  struct Row {
    int asked;
    size_t kept;
  };
  for (Row row : {Row{50, 128}, Row{128, 128}, Row{129, 129}, Row{100000, 8192}}) {
    SCOPED_TRACE(row.asked);
    g_commands.clear();
    g_callback_result = 1;
    Connection conn(record_command, row.asked);
    ASSERT_NE(conn.h, 0u);
    EXPECT_EQ(conn.feed(framed({IAC, SB, 24}, 9000, 'x', {IAC, SE, 'd'})), "d");
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].size(), row.kept);
    EXPECT_EQ(Bytes(g_commands[0].begin(), g_commands[0].begin() + 3), (Bytes{IAC, SB, 24}));
  }
}

TEST(Protocol, LongTerminalTypeIsCutAt39) {
  std::string long_type(60, 'T');
  Connection conn(nullptr, 1024, long_type.c_str());
  ASSERT_NE(conn.h, 0u);
  conn.feed({IAC, SB, 24, 1, IAC, SE});
  EXPECT_EQ(conn.peer->receive(), framed({IAC, SB, 24, 0}, 39, 'T', {IAC, SE}));
}

}  // namespace
}  // namespace qelnar_test
