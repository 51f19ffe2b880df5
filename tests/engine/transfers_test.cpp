// Listings, downloads and uploads through real data connections: passive,
// active, both transfer types, aborts and servers that die.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine_fixture.h"

namespace trelvo::test {
namespace {

class Transfers : public EngineFixture {};

TEST_F(Transfers, ListsLongAndNamesOnly) {
  root_.write("alpha.txt", "a");
  root_.write("beta dir/inner.txt", "b");
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);

  Collected names;
  ASSERT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0);
  std::sort(names.lines.begin(), names.lines.end());
  EXPECT_EQ(names.lines, (std::vector<std::string>{"alpha.txt", "beta dir"}));

  Collected full;
  ASSERT_EQ(engine_.ftp_list(h, ".", 0, CollectLine, &full), 0);
  ASSERT_EQ(full.lines.size(), 2u);
  for (const auto& line : full.lines) EXPECT_TRUE(line[0] == '-' || line[0] == 'd') << line;

  Collected missing;
  EXPECT_EQ(engine_.ftp_list(h, "nowhere", 0, CollectLine, &missing), 550);
}

struct RoundTrip {
  std::size_t size;
  int type;
};

class TransferRoundTrip : public Transfers, public ::testing::WithParamInterface<RoundTrip> {};

// Upload then download, in the given type, in pieces that do not line up with
// line ends or blocks.
TEST_P(TransferRoundTrip, StoresAndRetrievesExactly) {
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  const auto [size, type] = GetParam();
  std::string local = Pattern(size);
  if (type == kTypeAscii)
    for (std::size_t i = 0; i < local.size(); ++i)
      local[i] = i % 61 == 60 ? '\n' : static_cast<char>('a' + i % 26);

  ASSERT_EQ(engine_.ftp_set_type(h, type), 0);
  Feed feed{local, 0, 99991};
  ASSERT_EQ(engine_.ftp_put(h, 0, "file.bin", FeedSource, &feed), 0);
  // pyftpdlib keeps text in its local form, so both types store the bytes
  // as they were here (the raw CR LF on the wire is checked with vsftpd).
  EXPECT_TRUE(root_.read("file.bin") == local);

  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "file.bin", CollectSink, &got), 0);
  EXPECT_TRUE(got.sawEnd);
  EXPECT_EQ(got.data.size(), local.size());
  EXPECT_TRUE(got.data == local);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TransferRoundTrip,
                         ::testing::Values(RoundTrip{0, kTypeBinary}, RoundTrip{0, kTypeAscii},
                                           RoundTrip{1000, kTypeBinary},
                                           RoundTrip{1000, kTypeAscii},
                                           RoundTrip{3 << 20, kTypeBinary},
                                           RoundTrip{3 << 20, kTypeAscii}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           return std::string(info.param.type == kTypeAscii ? "Ascii" : "Binary") +
                                  std::to_string(info.param.size) + "Bytes";
                         });

TEST_F(Transfers, DownloadsAsciiFromCrLfText) {
  root_.write("dos.txt", "one\r\ntwo\r\n\r\nlone\rcr\r\n");
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeAscii), 0);
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "dos.txt", CollectSink, &got), 0);
  EXPECT_EQ(got.data, "one\ntwo\n\nlone\rcr\n");
  EXPECT_EQ(engine_.ftp_get(h, "missing.txt", CollectSink, &got), 550);
}

// A slow link: pieces far smaller than what a download waits for before it
// wakes, with pauses between them, for longer in all than the data time-out.
// Every byte comes, and each piece counts as progress.
TEST_F(Transfers, DownloadsWhatTricklesIn) {
  const std::string data = Pattern(48 * 512);
  root_.write("slow.bin", data);
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:TrickleHandler"});
  const FtpHandle h = Login(*server);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  engine_.setDataTimeout(std::chrono::seconds(1));
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "slow.bin", CollectSink, &got), 0);
  EXPECT_TRUE(got.sawEnd);
  EXPECT_TRUE(got.data == data);
}

TEST_F(Transfers, FallsBackToActiveWhenPassiveIsRefused) {
  root_.write("a.txt", "active data");
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:NoPassiveHandler"});
  const FtpHandle h = Login(*server);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "a.txt", CollectSink, &got), 0);
  EXPECT_EQ(got.data, "active data");
  Collected names;
  EXPECT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0);
  EXPECT_EQ(names.lines, std::vector<std::string>{"a.txt"});

  // With passive made compulsory there is no fall-back.
  const FtpHandle strict = Login(*server);
  ASSERT_EQ(engine_.ftp_set_passive(strict, 3, 1), 0);
  EXPECT_EQ(engine_.ftp_get(strict, "a.txt", CollectSink, &got), 502);
}

TEST_F(Transfers, ConnectsToTheControlPeerWhatEverPasvNames) {
  root_.write("a.txt", "mended");
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:ForeignPasvHandler"});
  const FtpHandle h = Login(*server);
  ASSERT_EQ(engine_.ftp_set_passive(h, 3, 1), 0);
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "a.txt", CollectSink, &got), 0);
  EXPECT_EQ(got.data, "mended");
}

TEST_F(Transfers, ReportsAFullDisk) {
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:DiskFullHandler"});
  const FtpHandle h = Login(*server);
  Feed feed{"data"};
  EXPECT_EQ(engine_.ftp_put(h, 0, "t.txt", FeedSource, &feed), 452);
  feed.pos = 0;
  EXPECT_EQ(engine_.ftp_put(h, 0, "u.txt", FeedSource, &feed), 552);
  char reply[64];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 0);
}

TEST_F(Transfers, ReportsADiskThatFillsDuringAnUpload) {
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:DiskFillsHandler"});
  const FtpHandle h = Login(*server);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  engine_.setBlockSize(64 * 1024);
  Feed feed{Pattern(64 << 20)};
  EXPECT_EQ(engine_.ftp_put(h, 0, "big.bin", FeedSource, &feed), 552);
  char reply[64];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 0);
}

TEST_F(Transfers, AbortsADownloadAndTheSessionGoesOn) {
  root_.write("big.bin", Pattern(64 << 20));
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  engine_.setBlockSize(64 * 1024);

  // From inside the sink, as the program's Abort command arrives there.
  Collected got;
  got.onFirstBlock = [&] { engine_.ftp_abort(h); };
  EXPECT_EQ(engine_.ftp_get(h, "big.bin", CollectSink, &got), 426);
  EXPECT_FALSE(got.sawEnd);
  EXPECT_LT(got.data.size(), std::size_t{64} << 20);

  // From the idle hook, as a pumped command would.
  int hookCalls = 0;
  engine_.setIdleHook([&] {
    if (++hookCalls == 3) engine_.ftp_abort(h);
  });
  Collected again;
  EXPECT_EQ(engine_.ftp_get(h, "big.bin", CollectSink, &again), 426);
  engine_.setIdleHook(nullptr);

  // A sink that takes nothing stops the transfer the same way.
  Collected refused;
  EXPECT_EQ(engine_.ftp_get(
                h, "big.bin", [](void*, char*, int) { return 0; }, &refused),
            426);

  char reply[512];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "257 \"/\" is the current directory.");
  Collected small;
  root_.write("small.txt", "still fine");
  EXPECT_EQ(engine_.ftp_get(h, "small.txt", CollectSink, &small), 0);
  EXPECT_EQ(small.data, "still fine");
}

TEST_F(Transfers, AbortsAnUpload) {
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  struct Endless {
    VossikEngine* engine;
    FtpHandle h;
    int calls = 0;
  } endless{&engine_, h};
  const int result = engine_.ftp_put(
      h, 0, "partial.bin",
      [](void* context, char* buffer, int length) {
        auto* e = static_cast<Endless*>(context);
        if (++e->calls == 4) e->engine->ftp_abort(e->h);
        std::memset(buffer, 'z', static_cast<std::size_t>(length));
        return length;
      },
      &endless);
  EXPECT_EQ(result, 426);
  char reply[512];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 0);
}

int AppendText(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 0;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A size the caller was told stands in for SIZE. A listing's size may be
// out of date: where the count differs, SIZE after the data decides, and a
// file that changed since came whole. TYPE goes once while nothing typed
// can have changed it.
TEST_F(Transfers, DownloadHeldToAToldSize) {
  const std::string data = Pattern(10000);
  root_.write("f.bin", data);
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  std::string trace;
  engine_.ftp_set_trace(h, AppendText, &trace);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  EXPECT_EQ(Count(trace, "TYPE I\r\n"), 1u) << trace;
  char reply[128];
  ASSERT_EQ(engine_.ftp_quote(h, "TYPE A", reply, sizeof reply), 0);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  EXPECT_EQ(Count(trace, "TYPE I\r\n"), 2u) << trace;

  const struct {
    std::uint64_t told;
    std::size_t sizeAsked;
  } cases[] = {{10000, 0}, {4000, 1}, {20000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    trace.clear();
    Collected got;
    EXPECT_EQ(engine_.ftp_get_sized(h, "f.bin", 0, c.told, CollectSink, &got), 0) << trace;
    EXPECT_TRUE(got.data == data);
    EXPECT_TRUE(got.sawEnd);
    EXPECT_EQ(Count(trace, "SIZE f.bin"), c.sizeAsked) << trace;
  }
}

// Data cut short on the way fail against a told size as against SIZE's,
// and the session goes on.
TEST_F(Transfers, DataCutShortFailsAgainstAToldSize) {
  root_.write("f.bin", Pattern(10000));
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:HalfSendHandler"});
  const FtpHandle h = Login(*server);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  Collected got;
  EXPECT_NE(engine_.ftp_get_sized(h, "f.bin", 0, 10000, CollectSink, &got), 0);
  EXPECT_EQ(engine_.ftp_failure_reason(), "received 5000 of 10000 bytes");
  EXPECT_FALSE(got.sawEnd);
  char reply[128];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 0);
}

TEST_F(Transfers, ServerKilledMidTransferEndsTheCall) {
  root_.write("big.bin", Pattern(64 << 20));
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  engine_.setBlockSize(64 * 1024);
  Collected got;
  got.onFirstBlock = [&] { server->kill(); };
  const int result = engine_.ftp_get(h, "big.bin", CollectSink, &got);
  EXPECT_TRUE(IsConnectionLost(result)) << result;
  // Told apart from a time-out, which gives the same result.
  EXPECT_EQ(engine_.lastFailureCause(), vossik::FailureCause::kClosedByServer);
  EXPECT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &got), 3);
  EXPECT_EQ(engine_.lastFailureCause(), vossik::FailureCause::kNotConnected);
  EXPECT_EQ(engine_.ftp_close(h), 0);
}

}  // namespace
}  // namespace trelvo::test
