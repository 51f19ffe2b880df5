// The debug log's line formats and dump layout (this program runs with
// DebugLevel 4, so every level is written).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "telnet_peer.h"

namespace qelnar_test {
namespace {

// Returns an empty path when QELNAR_TEST_LOG is unset, and SetUp then skips the test.
std::string log_path() {
  const char* path = std::getenv("QELNAR_TEST_LOG");
  return path != nullptr ? path : "";
}

off_t log_size() {
  struct stat st {};
  // A missing log counts as size 0, so text from the first write of a run is read from the start
  // of the file.
  return stat(log_path().c_str(), &st) == 0 ? st.st_size : 0;
}

// What the log gained while `action` ran.
template <typename F>
std::string logged_by(F action) {
  // The size is taken before the action and the file is read from that offset afterwards, which
  // yields only the bytes appended in between, as long as the log only grows during the action.
  off_t before = log_size();
  action();
  std::ifstream in(log_path(), std::ios::binary);
  in.seekg(before);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string hex(unsigned long value) {
  char text[32];
  // With "%#", nonzero values get a 0x prefix but zero prints as a plain "0", which is how the
  // null callback appears at the end of the expected call line.
  std::snprintf(text, sizeof text, "%#lx", value);
  return text;
}

// "[<handle>] ", as lines about a connection start.
std::string tagged(tnet_handle h) {
  char text[40];
  std::snprintf(text, sizeof text, "[%#lx] ", static_cast<unsigned long>(h));
  return text;
}

class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (log_path().empty()) GTEST_SKIP() << "QELNAR_TEST_LOG not set";
  }
};

TEST_F(DebugLog, CallsOfAConnectionCarryItsHandle) {
  Listener listener;
  CallerWindow caller;
  std::string opened;
  tnet_handle h = 0;
  opened = logged_by([&] {
    h = tnet_x_open(caller.id(), "127.0.0.1", listener.port(), "VT100", CallerWindow::kMessage, 7,
                    512, 1, nullptr);
  });
  ASSERT_NE(h, 0u);
  Peer peer(listener.accept_one());
  std::string call = "tnet_x_open: (" + hex(caller.id()) + ", \"127.0.0.1\", " +
                     std::to_string(listener.port()) + ", \"VT100\", " +
                     std::to_string(CallerWindow::kMessage) + ", 7, 512, 1, 0)\r\n";
  // Position 0 means the argument line is the first thing the open writes, ahead of the success
  // line that carries the new handle.
  EXPECT_EQ(opened.find(call), 0u) << opened;
  EXPECT_NE(opened.find("tnet_x_open: succeded " + hex(h) + "\r\n"), std::string::npos) << opened;

  std::string prefix = tagged(h);
  std::string wrote = logged_by([&] { tnet_write(h, "NOOP\r\n", 6); });
  // Lines about an open connection start with its handle; the write line comes first, and the
  // send_response lines fall between it and the line with the written count.
  EXPECT_EQ(wrote.find(prefix + "tnet_write: writing 6 bytes\r\n"), 0u) << wrote;
  EXPECT_NE(wrote.find(prefix + "send_response: sending 6 bytes, flag is 0\r\n"),
            std::string::npos);
  EXPECT_NE(wrote.find(prefix + "send_response: 6 bytes sent\r\n"), std::string::npos);
  EXPECT_NE(wrote.find(prefix + "tnet_write: 6 bytes written\r\n"), std::string::npos);

  // IAC WILL 1 from the peer: the read must log the command, the option's state before and after,
  // and a data count of 0, since all three bytes are command.
  peer.send(Bytes{255, 251, 1});
  std::string negotiated = logged_by([&] { read_all(h); });
  EXPECT_NE(negotiated.find(prefix + "process_cmd: processing 3 bytes, status = 0\r\n"),
            std::string::npos);
  EXPECT_NE(negotiated.find(prefix + "process_option_will: option 1 state 0x20\r\n"),
            std::string::npos);
  EXPECT_NE(negotiated.find(prefix + "state changed for option 1 state 0x2a\r\n"),
            std::string::npos);
  EXPECT_NE(negotiated.find(prefix + "tnet_read: 0 bytes read\r\n"), std::string::npos);

  std::string closed = logged_by([&] { tnet_close(h); });
  EXPECT_EQ(closed.find(prefix + "tnet_close: closing connection\r\n"), 0u) << closed;
  EXPECT_NE(closed.find(prefix + "tnet_close: connection closed\r\n"), std::string::npos);

  struct stat st {};
  ASSERT_EQ(stat(log_path().c_str(), &st), 0);
  // The log must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DebugLog, DumpOfTwentyBytes) {
  Listener listener;
  tnet_handle h = tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0);
  ASSERT_NE(h, 0u);
  Peer peer(listener.accept_one());
  // These are 20 bytes: a tab stands where P would be and 0x7f ends them, so those two bytes show
  // as dots in the text column.
  std::string data = "ABCDEFGHIJKLMNO\tQRS\x7f";
  std::string logged = logged_by([&] { tnet_write(h, data.data(), 20); });
  std::string first = "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 09    ABCDEFGHIJKLMNO.\r\n";
  // Each hex line is padded to 51 columns before its text: 16 bytes take 48 characters plus three
  // spaces, and the second line's four bytes take 12, which leaves 39 spaces.
  std::string second = "51 52 53 7f " + std::string(51 - 12, ' ') + "QRS.\r\n";
  // The dump sits between an empty line and a trailing line end, directly between the sending line
  // and the sent line.
  std::string dump = "\r\n" + first + second + "\r\n";
  std::string head = tagged(h) + "send_response: sending 20 bytes, flag is 0\r\n";
  EXPECT_NE(logged.find(head + dump + tagged(h) + "send_response: 20 bytes sent\r\n"),
            std::string::npos)
      << logged;
  tnet_close(h);
}

// The FTP engine's passwords and accounts go out through the library: the
// peer gets them whole, the log never shows them, as text or as hex.
TEST_F(DebugLog, SentPasswordsAndAccountsAreMasked) {
  Listener listener;
  tnet_handle h = tnet_open(0, "127.0.0.1", listener.port(), "ANSI", 0);
  ASSERT_NE(h, 0u);
  Peer peer(listener.accept_one());
  const struct {
    std::string sent;
    std::string shown;
  } cases[] = {{"PASS hunter2\r\n", "PASS ****.."},      {"acct hunter2\r\n", "acct ****.."},
               {" Pass hunter2\r\n", " Pass ****.."},    {"PASS\thunter2\r\n", "PASS ****.."},
               {"\tACCT \thunter2\r\n", ".ACCT ****.."}, {"PASS hunter2", "PASS ****"}};
  // The cases vary letter case, the separator (space or tab), leading whitespace and a missing
  // line end; a tab before ACCT shows as a dot, and each sent line end shows as two trailing dots
  // after the mask.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    std::string logged =
        logged_by([&] { tnet_write(h, c.sent.data(), static_cast<int>(c.sent.size())); });
    EXPECT_EQ(logged.find("hunter2"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("68 75 6e 74 65 72 32"), std::string::npos) << logged;
    EXPECT_NE(logged.find(c.shown), std::string::npos) << logged;
    // Nor does its length show: the counts of a masked send are masked too.
    EXPECT_EQ(logged.find(std::to_string(c.sent.size()) + " bytes"), std::string::npos) << logged;
    EXPECT_NE(logged.find("send_response: sending **** bytes, flag is 0\r\n"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("send_response: **** bytes sent\r\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("tnet_write: writing **** bytes\r\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("tnet_write: **** bytes written\r\n"), std::string::npos) << logged;
    Bytes got = peer.receive();
    // The peer still receives the unmasked bytes, so masking affects only the log.
    EXPECT_EQ(std::string(got.begin(), got.end()), c.sent);
  }
  tnet_close(h);
}

// A log file that someone made readable by others before is made
// owner-only when it is next written: it shows user names and listings.
TEST_F(DebugLog, AnExistingLogBecomesOwnerOnly) {
  ASSERT_EQ(chmod(log_path().c_str(), 0644), 0);
  // The open fails on the empty host but still writes a line, and that write is what resets the
  // mode.
  logged_by([] { tnet_open(0, "", 1, "ANSI", 0); });
  struct stat st {};
  ASSERT_EQ(stat(log_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DebugLog, FailuresAndLongMessages) {
  std::string refused = logged_by([] { tnet_open(0, "", 1, "ANSI", 0); });
  EXPECT_NE(refused.find("tnet_x_open: invalid hostname ("), std::string::npos) << refused;

  // A message is cut at the 1,024-byte buffer (1,023 characters and its end).
  std::string long_type(2000, 'T');
  std::string logged = logged_by([&] { tnet_open(0, "", 1, long_type.c_str(), 0); });
  ASSERT_GT(logged.size(), 1024u);
  EXPECT_EQ(logged.substr(0, 14), "tnet_x_open: (");
  // The first message is cut after 1,023 characters, so offset 1022 is still inside the run of
  // T's, and the next message starts at offset 1023 with no line end before it.
  EXPECT_EQ(logged[1022], 'T');
  EXPECT_EQ(logged.substr(1023, 13), "tnet_x_open: ");
}

}  // namespace
}  // namespace qelnar_test
