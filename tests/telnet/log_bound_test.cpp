// The debug log's size bound (this program runs with DebugLevel 4 and
// DebugLogSize 16, in kilobytes): a connection that keeps sending data
// cannot make the log grow past it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "telnet_peer.h"

namespace qelnar_test {
namespace {

off_t size_of(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 ? st.st_size : -1;
}

TEST(LogBound, StopsAtTheLimitWithOneNote) {
  const char* log = std::getenv("QELNAR_TEST_LOG");
  ASSERT_NE(log, nullptr);
  Listener listener;
  tnet_handle h = tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0);
  ASSERT_NE(h, 0u);
  Peer peer(listener.accept_one());
  const std::string block(4096, 'd');  // each write dumps about 21 KB at level 4
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(tnet_write(h, block.data(), static_cast<int>(block.size())), 4096);
    peer.receive(1000, 10);
  }
  off_t full = size_of(log);
  EXPECT_GT(full, 15 * 1024);
  EXPECT_LE(full, 16 * 1024);
  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string note =
      "tnet_log: the debug log reached its size limit of 16 KB; later messages are dropped\r\n";
  EXPECT_EQ(text.str().size() - text.str().rfind(note), note.size()) << "the note ends the log";

  tnet_write(h, block.data(), static_cast<int>(block.size()));
  tnet_close(h);
  EXPECT_EQ(size_of(log), full);
}

}  // namespace
}  // namespace qelnar_test
