// The status bar's arithmetic and texts during a transfer.
#include "transfer/progress.h"

#include <gtest/gtest.h>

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
      {50, 50, 99},
      {99, 98, 99},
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
  EXPECT_EQ(RateText(9000, 3500, 3500, last), "Total Bytes : 9000 (@ 1166 Bytes/sec");
  EXPECT_EQ(last, 1u);
  EXPECT_EQ(RateText(9000, 500, 500, last), "Total Bytes : 9000 (@ 1000 Bytes/sec");
  EXPECT_EQ(RateText(9000, 0, 500, last), std::nullopt);  // nothing per second
  EXPECT_EQ(RateText(9000, 10, 0, last), std::nullopt);   // no time yet
  // Two or more per millisecond: kilobytes, shown only when they change.
  EXPECT_EQ(RateText(6ull << 30, 6000000000ull, 2000, last),
            "Total Bytes : 6442450944 (@ 3000000 KB/sec");
  EXPECT_EQ(last, 3000000u);
  EXPECT_EQ(RateText(6ull << 30, 6000000000ull, 2000, last), std::nullopt);
  EXPECT_EQ(RateText(6ull << 30, 4000, 2000, last), "Total Bytes : 6442450944 (@ 2 KB/sec");
}

TEST(GaugeTest, FillWidth) {
  EXPECT_EQ(GaugeFillWidth(200, 0), 0);
  EXPECT_EQ(GaugeFillWidth(200, 50), 100);
  EXPECT_EQ(GaugeFillWidth(133, 33), 43);  // 43.89 truncated
  EXPECT_EQ(GaugeFillWidth(200, 140), 200);
  EXPECT_EQ(GaugeFillWidth(200, -5), 0);
}

class ShowProgressTest : public TransferFixture {};

TEST_F(ShowProgressTest, PanesGaugeAndSuppressedRate) {
  std::uint64_t now = 10000;
  Transfers().tickMs = [&] { return now; };
  TransferProgress& p = Transfers().progress;
  p.fileCount = 4;
  p.fileNumber = 2;
  p.totalBytes = 1000;
  p.bytesDone = 250;
  p.startTick = 8000;
  p.elapsedMs = 1500;
  p.currentDone = 200;
  p.bytesTransferred = 3300;  // 3500 bytes over 3.5 s

  ShowTransferProgress();  // a block: gauge only
  EXPECT_TRUE(dialogs.panes[0].empty());
  EXPECT_EQ(dialogs.gauge, std::vector<int>{25});
  EXPECT_EQ(dialogs.repaints, 1);

  ShowTransferProgress("DATA.BIN");
  EXPECT_EQ(dialogs.lastPane(0), "Transferred DATA.BIN (2 of 4 ) 25 %");
  EXPECT_EQ(dialogs.lastPane(2), "Total Bytes : 1000 (@ 1166 Bytes/sec");
  EXPECT_EQ(Transfers().pane0Text, "Transferred DATA.BIN (2 of 4 ) 25 %");

  Transfers().rateSuppressed = true;
  dialogs.panes[2].clear();
  ShowTransferProgress("NEXT.BIN");
  EXPECT_EQ(dialogs.lastPane(0), "Transferred NEXT.BIN (2 of 4 ) 25 %");
  EXPECT_TRUE(dialogs.panes[2].empty());
}

}  // namespace
}  // namespace trelvo::test
