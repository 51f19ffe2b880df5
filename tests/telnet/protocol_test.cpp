// The protocol engine as the peer sees it: bytes in, data out, and the
// exact reply bytes and option notifications.
#include <gtest/gtest.h>

#include <functional>

#include "telnet_peer.h"

namespace qelnar_test {
namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
                        AO = 245, DM = 242, NOP = 241;
constexpr intptr_t option_reason(int option) { return option * 65536 + 8; }

// One open connection with its peer and caller window.
struct Connection {
  Listener listener;
  CallerWindow caller;
  tnet_handle h = 0;
  std::unique_ptr<Peer> peer;

  explicit Connection(tnet_callback callback = nullptr, int buffer_size = 1024, const char* term = "ANSI") {
    h = tnet_x_open(caller.id(), "127.0.0.1", listener.port(), term, CallerWindow::kMessage, 5, buffer_size, 0,
                    callback);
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

struct Case {
  const char* name;
  std::function<void(tnet_handle)> before;  // requests made first (their bytes are skipped)
  Bytes incoming;
  std::string data;
  Bytes reply;
  std::vector<intptr_t> notices;
};

TEST(Protocol, NegotiationTable) {
  auto binary_on = [](tnet_handle h) { tnet_binary(h, 1); };
  const Case cases[] = {
      {"plain data", nullptr, {'a', 'b', 'c'}, "abc", {}, {}},
      {"IAC IAC is one data byte", nullptr, {'x', IAC, IAC, 'y'}, "x\xffy", {}, {}},
      {"WILL ECHO accepted", nullptr, {IAC, WILL, 1}, "", {IAC, DO, 1}, {option_reason(1)}},
      {"WILL SGA accepted", nullptr, {IAC, WILL, 3}, "", {IAC, DO, 3}, {option_reason(3)}},
      {"repeated WILL ECHO ignored", nullptr, {IAC, WILL, 1, IAC, WILL, 1}, "", {IAC, DO, 1}, {option_reason(1)}},
      {"DO TERMINAL-TYPE once", nullptr, {IAC, DO, 24, IAC, DO, 24}, "", {IAC, WILL, 24}, {option_reason(24)}},
      {"DO BINARY refused", nullptr, {IAC, DO, 0}, "", {IAC, WONT, 0}, {}},
      {"WILL BINARY refused", nullptr, {IAC, WILL, 0}, "", {IAC, DONT, 0}, {}},
      {"option 40", nullptr, {IAC, WILL, 40, IAC, DO, 40, IAC, DONT, 40, IAC, WONT, 40}, "",
       {IAC, DONT, 40, IAC, WONT, 40}, {}},
      {"DO BINARY after asking", binary_on, {IAC, DO, 0}, "", {}, {option_reason(0)}},
      {"WILL then WONT ECHO", nullptr, {IAC, WILL, 1, IAC, WONT, 1}, "", {IAC, DO, 1, IAC, DONT, 1},
       {option_reason(1), option_reason(1)}},
      {"DO then DONT TERMINAL-TYPE", nullptr, {IAC, DO, 24, IAC, DONT, 24}, "", {IAC, WILL, 24, IAC, WONT, 24},
       {option_reason(24), option_reason(24)}},
      {"WONT and DONT of an idle option", nullptr, {IAC, WONT, 5, IAC, DONT, 5}, "", {}, {}},
      {"terminal type request", nullptr, {IAC, SB, 24, 1, IAC, SE}, "",
       {IAC, SB, 24, 0, 'A', 'N', 'S', 'I', IAC, SE}, {}},
      {"any sub-command of 24 is answered", nullptr, {IAC, SB, 24, 7, 7, IAC, SE}, "",
       {IAC, SB, 24, 0, 'A', 'N', 'S', 'I', IAC, SE}, {}},
      {"other subnegotiation ignored", nullptr, {IAC, SB, 31, 0, 80, 0, 24, IAC, SE, 'z'}, "z", {}, {}},
      {"stray SE ignored", nullptr, {'a', IAC, SE, 'b'}, "ab", {}, {}},
      {"abort output", nullptr, {'a', IAC, AO, 'b'}, "ab", {IAC, DM}, {}},
      {"other commands consumed", nullptr, {'a', IAC, NOP, 'b', IAC, 200, 'c'}, "abc", {}, {}},
      {"IAC IAC inside a subnegotiation ends it", nullptr, {IAC, SB, 24, 1, IAC, IAC, 'q'}, "\xffq", {}, {}},
      {"data around negotiation", nullptr, {'l', IAC, WILL, 3, 'o', 'g'}, "log", {IAC, DO, 3}, {option_reason(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connection conn;
    ASSERT_NE(conn.h, 0u);
    ASSERT_TRUE(conn.peer->ok());
    if (c.before) {
      c.before(conn.h);
      conn.peer->receive();
    }
    EXPECT_EQ(conn.feed(c.incoming), c.data);
    EXPECT_EQ(conn.peer->receive(c.reply.empty() ? 50 : 1000), c.reply);
    EXPECT_EQ(conn.option_notices(), c.notices);
  }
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

TEST(Protocol, CallbackSeesWholeCommandsAndCanTakeThemOver) {
  for (int result : {0, 1}) {
    SCOPED_TRACE(result);
    g_commands.clear();
    g_callback_result = result;
    Connection conn(record_command);
    ASSERT_NE(conn.h, 0u);
    EXPECT_EQ(conn.feed({'a', IAC, DO, 24, IAC, SB, 24, 1, IAC, SE, IAC, AO, IAC, IAC, 'b'}), "a\xff" "b");
    const std::vector<Bytes> seen = {{IAC, DO, 24}, {IAC, SB, 24, 1, IAC, SE}, {IAC, AO}};
    EXPECT_EQ(g_commands, seen);
    Bytes expected;
    if (result == 0) expected = {IAC, WILL, 24, IAC, SB, 24, 0, 'A', 'N', 'S', 'I', IAC, SE, IAC, DM};
    EXPECT_EQ(conn.peer->receive(result == 0 ? 1000 : 50), expected);
    EXPECT_EQ(conn.option_notices().size(), result == 0 ? 1u : 0u);
  }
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
    Bytes sub = {IAC, SB, 24};
    sub.insert(sub.end(), 9000, 'x');
    sub.insert(sub.end(), {IAC, SE, 'd'});
    EXPECT_EQ(conn.feed(sub), "d");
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
  Bytes expected = {IAC, SB, 24, 0};
  expected.insert(expected.end(), 39, 'T');
  expected.insert(expected.end(), {IAC, SE});
  EXPECT_EQ(conn.peer->receive(), expected);
}

}  // namespace
}  // namespace qelnar_test
