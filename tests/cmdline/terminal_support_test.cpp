// What trelvo-cli writes to a terminal: server text made harmless, the
// progress line, and which typed lines may be kept in the history.
#include <gtest/gtest.h>

#include "cmdline/cli_shell.h"
#include "cmdline/progress_text.h"
#include "cmdline/terminal_text.h"

namespace trelvo {
namespace {

// CR LF becomes LF, a lone CR shows as ^M, and tab and LF pass through. Other C0 bytes and DEL
// take caret form (ESC as ^[, BEL as ^G). A C1 control encoded in UTF-8 shows as M- followed by
// the caret form of its low seven bits. Bidirectional overrides and isolates show as <U+XXXX>, and
// bytes that are not valid UTF-8 show as \x with two upper-case hex digits.
TEST(TerminalText, ShowsControlCharactersVisibly) {
  const std::pair<std::string, std::string> cases[] = {
      {"257 \"/\x1b]0;pwned\x07\x1b[2J\x1b]52;c;cHduZWQ=\x07\" is the current directory.\r\n",
       "257 \"/^[]0;pwned^G^[[2J^[]52;c;cHduZWQ=^G\" is the current directory.\n"},
      {"a\tb\nc\r\n", "a\tb\nc\n"},
      {"lone\rcr", "lone^Mcr"},
      {std::string("nul\0x", 5), "nul^@x"},
      {"del\x7f", "del^?"},
      // C1 controls in UTF-8 (CSI, OSC, ST); other UTF-8 passes.
      {"\xc2\x9b"
       "2J \xc2\x9d"
       "0;t\xc2\x9c",
       "M-^[2J M-^]0;tM-^\\"},
      {"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xc2\xa0"},
      // Bidirectional overrides and isolates, which reorder what follows;
      // a left-to-right mark (U+200E) passes.
      {"invoice\xe2\x80\xaetxt.exe \xe2\x80\xaa\xe2\x81\xa6x\xe2\x81\xa9 \xe2\x80\x8e",
       "invoice<U+202E>txt.exe <U+202A><U+2066>x<U+2069> \xe2\x80\x8e"},
      // Bytes that are not UTF-8 are shown escaped, never raw: a lone 0x9b
      // is a CSI to some terminals.
      {"cut\xc2", "cut\\xC2"},
      {"latin1 caf\xe9 \x9b"
       "2J",
       "latin1 caf\\xE9 \\x9B"
       "2J"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(TerminalText(in), out);
  }
}

// The first row: 4 MiB in 2 s is 2.0 MiB/s, and the remaining 6 MiB takes 3 s, shown as 0:03. The
// share is rounded down (1 of 600 MiB is 0%). The time left leaves out the share and time left
// when the size is unknown, and leaves out the rate at zero seconds. An hour or more uses h:mm:ss:
// 629145599 bytes left at 1 B/s is 174762:39:59.
TEST(ProgressText, ShowsBytesShareRateAndTimeLeft) {
  const struct {
    std::uint64_t bytes;
    std::optional<std::uint64_t> size;
    double seconds;
    const char* text;
  } cases[] = {
      {4 << 20, 10 << 20, 2.0, "4.0 MiB of 10.0 MiB  40%  2.0 MiB/s  0:03 left"},
      {512, std::nullopt, 0.5, "512 B  1.0 KiB/s"},
      {3 << 20, std::nullopt, 0.0, "3.0 MiB"},
      {100, 0, 1.0, "100 B of 0 B  100 B/s"},
      {10 << 20, 10 << 20, 1.0, "10.0 MiB of 10.0 MiB  100%  10.0 MiB/s"},
      {1 << 20, 600ull << 20, 1.0, "1.0 MiB of 600.0 MiB  0%  1.0 MiB/s  9:59 left"},
      {1, 600ull << 20, 1.0, "1 B of 600.0 MiB  0%  1 B/s  174762:39:59 left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProgressText(c.bytes, c.size, c.seconds), c.text);
  }
}

// 12345 bytes in 0.25 s is 49380 B/s, which is 48.2 KiB/s, and 2.5e9 B/s is 2.3 GiB/s. Seconds are
// shown with two decimals, and at exactly zero seconds the rate is left out.
TEST(TransferSummary, SaysBytesTimeAndRate) {
  const struct {
    std::uint64_t bytes;
    double seconds;
    const char* text;
  } cases[] = {
      {12345, 0.25, "12345 bytes in 0.25 s, 48.2 KiB/s"},
      {5'000'000'000ull, 2.0, "5000000000 bytes in 2.00 s, 2.3 GiB/s"},
      {0, 0.004, "0 bytes in 0.00 s, 0 B/s"},
      {7, 0.0, "7 bytes in 0.00 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TransferSummary(c.bytes, c.seconds), c.text);
  }
}

// A specific reason from the engine wins, even after 1950 ms (kNotSecure). For kNotReached or
// kUnknown the elapsed time decides: near the 2 s connect limit the reason is a time-out naming
// that limit, otherwise "connection refused". kTimedOut after 60020 ms names 60 s, not the 2 s
// limit passed in.
TEST(ConnectFailureReason, PrefersTheEnginesReasonThenTheClock) {
  using std::chrono::milliseconds;
  const struct {
    const char* host;
    FailureReason engine;
    int tookMs;
    const char* reason;
  } cases[] = {
      {"127.0.0.1", FailureReason::kUnknownHost, 5, "unknown host"},
      // The greeting waits for the reply time-out, longer than the shortest.
      {"127.0.0.1", FailureReason::kTimedOut, 60020, "time-out: no answer within 60 s"},
      {"127.0.0.1", FailureReason::kBadServer, 5,
       "the server sent replies without end instead of its greeting"},
      {"127.0.0.1", FailureReason::kClosedByServer, 5,
       "the host closed the connection before its greeting"},
      {"127.0.0.1", FailureReason::kNotReached, 5, "connection refused"},
      {"127.0.0.1", FailureReason::kNotSecure, 1950, "no trusted TLS connection"},
      {"127.0.0.1", FailureReason::kNotReached, 1950, "time-out: no answer within 2 s"},
      {"127.0.0.1", FailureReason::kUnknown, 5, "connection refused"},
      {"no-such-host.invalid", FailureReason::kUnknown, 5, "unknown host ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string reason =
        ConnectFailureReason(c.host, c.engine, milliseconds(c.tookMs), milliseconds(2000));
    // Only the row's prefix is compared, because the unknown-host text goes on with details after
    // "(".
    EXPECT_EQ(reason.substr(0, std::string(c.reason).size()), c.reason);
  }
}

// Leading spaces and letter case do not matter. "passive" is kept, so the match is on the whole
// command word, not on a prefix of the line. Empty and blank lines are not kept either.
TEST(RememberInHistory, NeverKeepsPasswordsOrAccounts) {
  const std::pair<const char*, bool> cases[] = {
      {"get a.txt", true},  {"pass secret", false},  {"PASS secret", false}, {"  pass x", false},
      {"acct dept", false}, {"account dept", false}, {"acco-x", false},      {"", false},
      {"   ", false},       {"passive", true},
  };
  for (auto [line, kept] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(RememberInHistory(line), kept);
  }
}

}  // namespace
}  // namespace trelvo
