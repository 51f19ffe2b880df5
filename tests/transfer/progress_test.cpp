// The status bar's arithmetic and texts during a transfer.
#include "transfer/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

TEST(TransferPercentTest, Table) {
  struct Case {
    std::uint64_t total, done;
    int percent;
  };
  const Case cases[] = {
      {1000, 0, 0},
      {1000, 250, 25},
      {1000, 989, 99},
      {1000, 999, 100},
      {50, 1, 99},
      {99, 98, 99},
      // The end of a small selection shows 100, not 99.
      {50, 50, 100},
      {1, 1, 100},
      {99, 99, 100},
      {100, 1, 1},
      {0, 0, 0},
      {1000, 1500, 100},
      // Past 4 GiB the counters stay true.
      {6ull << 30, 3ull << 30, 50},
      {5000000000ull, 4900000000ull, 98},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TransferPercent(c.total, c.done), c.percent) << c.total << " " << c.done;
}

TEST(RateTextTest, KilobytesAndBytesPerSecond) {
  std::uint64_t last = 0;
  // One byte per millisecond: below 2, shown in bytes per whole second.
  EXPECT_EQ(RateText(9000, 3500, 3500, last), "Total Bytes : 9000 (@ 1166 Bytes/sec)");
  EXPECT_EQ(last, 1u);
  EXPECT_EQ(RateText(9000, 500, 500, last), "Total Bytes : 9000 (@ 1000 Bytes/sec)");
  EXPECT_EQ(RateText(9000, 0, 500, last), std::nullopt);  // nothing per second
  EXPECT_EQ(RateText(9000, 10, 0, last), std::nullopt);   // no time yet
  // Two or more per millisecond: kilobytes, shown only when they change.
  EXPECT_EQ(RateText(6ull << 30, 6000000000ull, 2000, last),
            "Total Bytes : 6442450944 (@ 3000000 KB/sec)");
  EXPECT_EQ(last, 3000000u);
  EXPECT_EQ(RateText(6ull << 30, 6000000000ull, 2000, last), std::nullopt);
  EXPECT_EQ(RateText(6ull << 30, 4000, 2000, last), "Total Bytes : 6442450944 (@ 2 KB/sec)");
}

TEST(GaugeTest, FillWidth) {
  EXPECT_EQ(GaugeFillWidth(200, 0), 0);
  EXPECT_EQ(GaugeFillWidth(200, 50), 100);
  EXPECT_EQ(GaugeFillWidth(133, 33), 43);  // 43.89 truncated
  EXPECT_EQ(GaugeFillWidth(200, 140), 200);
  EXPECT_EQ(GaugeFillWidth(200, -5), 0);
}

TEST(ProgressTextsTest, Sizes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048535, "1.0 MB"},  // 1023.95 KB rounds up into the next unit
      {52300000, "49.9 MB"},
      {200ull << 20, "200.0 MB"},
      {(5ull << 30) + (1ull << 29), "5.5 GB"},
      {~0ull, "16.0 EB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(ProgressTextsTest, RatesAndTimeLeft) {
  EXPECT_EQ(SpeedText(0, 0), "");
  EXPECT_EQ(SpeedText(500, 1000), "500 bytes/s");
  EXPECT_EQ(SpeedText(11744051, 1000), "11.2 MB/s");
  EXPECT_EQ(SpeedText(1ull << 30, 250), "4.0 GB/s");

  EXPECT_EQ(ClockText(0), "0:00");
  EXPECT_EQ(ClockText(13), "0:13");
  EXPECT_EQ(ClockText(725), "12:05");
  EXPECT_EQ(ClockText(3723), "1:02:03");

  EXPECT_EQ(TimeLeftText(1000, 0, 500), "");  // nothing moved yet
  EXPECT_EQ(TimeLeftText(1000, 10, 0), "");
  EXPECT_EQ(TimeLeftText(1000, 1000, 1000), "0:01 left");
  EXPECT_EQ(TimeLeftText(1001, 1000, 1000), "0:02 left");  // rounded up
  // 147.7 MB left at 11.2 MB/s.
  EXPECT_EQ(TimeLeftText(154874675, 11744051, 1000), "0:14 left");
  EXPECT_EQ(TimeLeftText(6ull << 40, 1ull << 20, 1000), "1747:37:36 left");
}

TEST(ProgressTextsTest, FileLine) {
  const std::uint64_t mb = 1ull << 20;
  EXPECT_EQ(FileProgressText("big.iso", 1, 1, 52 * mb + mb / 3, 200 * mb, 4670),
            "big.iso: 52.3 MB of 200.0 MB (26 %), 11.2 MB/s, 0:14 left");
  EXPECT_EQ(FileProgressText("b.bin", 2, 3, 0, 4096, 0), "b.bin (2 of 3): 0 bytes of 4.0 KB (0 %)");
  // Just short of the end is not 100; the end is.
  EXPECT_EQ(FileProgressText("x", 1, 1, 999999, 1000000, 1000),
            "x: 976.6 KB of 976.6 KB (99 %), 976.6 KB/s, 0:01 left");
  EXPECT_EQ(FileProgressText("x", 1, 1, 1000000, 1000000, 1000),
            "x: 976.6 KB of 976.6 KB (100 %), 976.6 KB/s");
  // A file listed with no size.
  EXPECT_EQ(FileProgressText("empty", 1, 1, 0, 0, 10), "empty: 0 bytes, 0 bytes/s");
}

TEST(ProgressTextsTest, SummaryAndAbort) {
  const std::uint64_t mb = 1ull << 20;
  EXPECT_EQ(TransferSummaryText(3, 3, 12 * mb + 2 * mb / 5, 2100), "3 files, 12.4 MB in 2.1 s");
  EXPECT_EQ(TransferSummaryText(1, 1, 17, 0), "1 file, 17 bytes in 0.0 s");
  EXPECT_EQ(TransferSummaryText(2, 3, 8 * mb, 61200), "2 of 3 files, 8.0 MB in 1:02");
  EXPECT_EQ(TransferSummaryText(0, 1, 0, 0), "0 of 1 file, 0 bytes in 0.0 s");

  EXPECT_EQ(AbortText("big.iso", 52 * mb + mb / 3, 200 * mb, 2, PartialFile::Deleted),
            "Aborted: big.iso, 52.3 MB of 200.0 MB; 2 files done, the partial file was deleted");
  EXPECT_EQ(AbortText("up.bin", 1024, 4096, 1, PartialFile::Left),
            "Aborted: up.bin, 1.0 KB of 4.0 KB; 1 file done, the partial file was left in place");
  EXPECT_EQ(AbortText("", 0, 0, 0, PartialFile::None), "Aborted; no file done");
}

class ShowProgressTest : public TransferFixture {};

TEST_F(ShowProgressTest, PanesGaugeAndSuppressedRate) {
  std::uint64_t now = 10000;
  test::ChangeSeams([&](ProgramSeams& s) { s.tickMs = [&] { return now; }; });
  TransferProgress& p = Transfers().progress;
  p.fileCount = 4;
  p.fileNumber = 2;
  p.totalBytes = 1000;
  p.bytesDone = 250;
  p.startTick = 8000;
  p.elapsedMs = 1500;
  p.currentDone = 200;
  p.bytesTransferred = 3300;  // 3500 bytes over 3.5 s

  ShowTransferProgress();  // after a skip: gauge only
  EXPECT_TRUE(dialogs.panes[0].empty());
  EXPECT_EQ(dialogs.gauge, std::vector<int>{25});
  EXPECT_EQ(dialogs.repaints, 1);

  ShowTransferProgress("DATA.BIN");
  EXPECT_EQ(dialogs.lastPane(0), "Transferred DATA.BIN (2 of 4 ) 25 %");
  EXPECT_EQ(dialogs.lastPane(2), "Total Bytes : 1000 (@ 1166 Bytes/sec)");
  EXPECT_EQ(Transfers().pane0Text, "Transferred DATA.BIN (2 of 4 ) 25 %");

  Transfers().rateSuppressed = true;
  dialogs.panes[2].clear();
  ShowTransferProgress("NEXT.BIN");
  EXPECT_EQ(dialogs.lastPane(0), "Transferred NEXT.BIN (2 of 4 ) 25 %");
  EXPECT_TRUE(dialogs.panes[2].empty());
}

// Blocks: the clock is read at each, the status bar drawn at most every
// kProgressIntervalMs, with the file's line, the rate and the gauge.
TEST_F(ShowProgressTest, BlocksAreShownAtIntervals) {
  std::uint64_t now = 50000;
  int clockReads = 0;
  test::ChangeSeams([&](ProgramSeams& s) {
    s.tickMs = [&] {
      ++clockReads;
      return now;
    };
  });
  TransferProgress& p = Transfers().progress;
  p.fileCount = 1;
  p.fileNumber = 1;
  p.totalBytes = p.currentSize = 10ull << 20;
  p.startTick = now;
  p.currentName = "big.iso";
  for (int block = 1; block <= 10; ++block) {
    p.currentDone = p.bytesDone = static_cast<std::uint64_t>(block) << 20;
    now += 50;  // a block every 50 ms: 20 MB/s
    ShowBlockProgress();
  }
  EXPECT_EQ(clockReads, 10);
  // Shown at the first block, then at 200 ms intervals: blocks 1, 5 and 9.
  EXPECT_EQ(dialogs.repaints, 3);
  EXPECT_EQ(dialogs.gauge, (std::vector<int>{10, 50, 90}));
  EXPECT_EQ(dialogs.progress, (std::vector<std::string>{
                                  "big.iso: 1.0 MB of 10.0 MB (10 %), 20.0 MB/s, 0:01 left",
                                  "big.iso: 5.0 MB of 10.0 MB (50 %), 20.0 MB/s, 0:01 left",
                                  "big.iso: 9.0 MB of 10.0 MB (90 %), 20.0 MB/s, 0:01 left",
                              }));
  // The rate pane follows the transfer that runs, not the one before.
  EXPECT_EQ(dialogs.lastPane(2), "Total Bytes : 10485760 (@ 20971 KB/sec)");
}

}  // namespace
}  // namespace trelvo::test
