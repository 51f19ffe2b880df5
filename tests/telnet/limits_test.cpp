// Settings that bound the library: MaxConnections 2, BufferSize 50 (raised
// to 128) and DebugLevel 0 (only command buffer overflows are logged).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "telnet_peer.h"

namespace qelnar_test {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

TEST(Limits, TableFullAfterTheConnectionWasMade) {
  Listener listener;
  tnet_handle first = tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0);
  tnet_handle second = tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  Peer p1(listener.accept_one()), p2(listener.accept_one());

  EXPECT_EQ(tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0), 0u);
  EXPECT_EQ(tnet_error(), TNET_ERR_TABLE_FULL);
  // The refused connection was set up, then torn down.
  Peer p3(listener.accept_one());
  ASSERT_TRUE(p3.ok());
  EXPECT_TRUE(p3.sees_end());

  EXPECT_EQ(tnet_close(first), 0);
  tnet_handle third = tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0);
  EXPECT_NE(third, 0u);
  EXPECT_NE(third, first);  // handles are not reused
  EXPECT_EQ(tnet_write(first, "x", 1), -1);
  tnet_close(second);
  tnet_close(third);
}

TEST(Limits, OnlyOverflowsAreLoggedAndTheBufferIsRaisedTo128) {
  const char* log = std::getenv("QELNAR_TEST_LOG");
  ASSERT_NE(log, nullptr);
  unlink(log);
  Listener listener;
  tnet_handle h = tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0);
  ASSERT_NE(h, 0u);
  Peer peer(listener.accept_one());
  peer.send(Bytes{'h', 'i', 255, 251, 1});
  EXPECT_EQ(read_all(h), "hi");
  tnet_write(h, "x", 1);
  EXPECT_NE(access(log, F_OK), 0) << "no log file without an overflow";

  // 3 + 197 + 2 command bytes: 128 kept, 74 overflow.
  Bytes sub = {255, 250, 24};
  sub.insert(sub.end(), 197, 'x');
  sub.insert(sub.end(), {255, 240});
  peer.send(sub);
  EXPECT_EQ(read_all(h), "");
  // Once per command, and how much it lost when it ends.
  std::string text = read_file(log);
  EXPECT_EQ(count_of(text, "BUFFER OVERFLOW!!!!\r\n"), 1);
  EXPECT_EQ(count_of(text, "] process_byte: 74 bytes of the command dropped\r\n"), 1) << text;
  EXPECT_EQ(text.rfind("[0x", 0), 0u);  // about a connection: its handle first
  tnet_close(h);
}

// A peer that floods one subnegotiation leaves two lines in the log, not
// one line per byte.
TEST(Limits, SubnegotiationFloodLogsOnce) {
  const char* log = std::getenv("QELNAR_TEST_LOG");
  ASSERT_NE(log, nullptr);
  unlink(log);
  Listener listener;
  tnet_handle h = tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0);
  ASSERT_NE(h, 0u);
  Peer peer(listener.accept_one());
  constexpr size_t kFlood = 1 << 20;
  Bytes flood = {255, 250, 24};
  flood.insert(flood.end(), kFlood, 'x');
  flood.insert(flood.end(), {255, 240, 'o', 'k'});
  std::thread sender([&] { peer.send(flood); });
  std::string data;
  for (int i = 0; i < 200 && data.size() < 2; ++i) data += read_all(h, 1000);
  sender.join();
  EXPECT_EQ(data, "ok");
  std::string text = read_file(log);
  EXPECT_EQ(count_of(text, "BUFFER OVERFLOW!!!!\r\n"), 1);
  // 3 + 1 MiB + 2 bytes, of which 128 were kept.
  std::string dropped =
      "process_byte: " + std::to_string(kFlood + 5 - 128) + " bytes of the command dropped\r\n";
  EXPECT_EQ(count_of(text, dropped), 1) << text.substr(0, 300);
  EXPECT_LT(text.size(), 200u);
  tnet_close(h);
}

}  // namespace
}  // namespace qelnar_test
