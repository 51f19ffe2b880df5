// The frame's arithmetic and rules as pure functions: pane rows, the
// command table's enable and check state, the busy toolbar ids, the title,
// and the drop-line arithmetic with the order a drop records.
#include "explorer/command_state.h"
#include "explorer/drop.h"
#include "explorer/pane_layout.h"
#include "explorer_fixture.h"

namespace trelvo::test {
namespace {

TEST(PaneLayout, ShowTwoTrees) {
  struct Row {
    int height;
    bool bottom;
    int savedBottom;
    int upper, lower;
  };
  const Row rows[] = {
      {600, false, 0, 307, 300},
      {600, true, 150, 207, 200},  // two thirds of 600
      {600, true, 4, 307, 300},    // a bottom row of 4 pixels does not count
      {17, false, 0, 15, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.height);
    auto change = ShowTwoTreesRows(r.height, {0, 0, r.savedBottom}, r.bottom);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->upperRow, r.upper);
    EXPECT_EQ(change->lowerRow, r.lower);
    EXPECT_TRUE(change->setTwoTrees);
  }
  // No room: refused, so twoTreesShown stays clear.
  EXPECT_FALSE(ShowTwoTreesRows(16, {}, false));
  EXPECT_FALSE(ShowTwoTreesRows(24, {0, 0, 100}, true));
}

TEST(PaneLayout, OpenBottomRowAndShowOneTree) {
  auto trace = OpenBottomRowRows({300, 150, 0});
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->upperRow, 200);
  EXPECT_EQ(trace->lowerRow, 100);
  auto oneTree = OpenBottomRowRows({300, 0, 0});
  ASSERT_TRUE(oneTree);
  EXPECT_EQ(oneTree->upperRow, 200);
  EXPECT_EQ(oneTree->lowerRow, 0);
  EXPECT_FALSE(OpenBottomRowRows({30, 10, 0}));
  EXPECT_TRUE(OpenBottomRowRows({30, 11, 0}));

  EXPECT_EQ(ShowOneTreeRows(500, {300, 150, 0}, false).upperRow, 507);
  EXPECT_EQ(ShowOneTreeRows(500, {300, 150, 0}, true).upperRow, 457);
  EXPECT_EQ(ShowOneTreeRows(500, {0, 0, 0}, true).upperRow, 30);
  EXPECT_EQ(ShowOneTreeRows(500, {300, 150, 0}, false).lowerRow, 0);
  EXPECT_TRUE(ShowOneTreeRows(500, {}, false).clearTwoTrees);
}

TEST(PaneLayout, RescaleKeepsWholePercentShares) {
  struct Row {
    RowState rows;
    int d;
    int upper, lower, bottom;
  };
  const Row rows[] = {
      // Two trees, 600 -> 500: 51 % and 48 %, the lower pair takes the rest (49 %).
      {{500, 307, 293, true, false}, 100, 255, 245, -1},
      // Three rows, 600 -> 700: 50 %, 25 %, the bottom row 25 %.
      {{700, 300, 150, true, true}, -100, 350, 175, 175},
      // One tree: the upper row takes all.
      {{400, 600, 0, false, false}, 200, 400, -1, -1},
      // Upper and bottom row: the bottom row takes the rounding loss.
      {{450, 301, 0, false, true}, 150, 225, -1, 225},
      {{450, 301, 0, false, false}, 0, -1, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rows.clientHeight);
    RowChange c = RescaleRows(r.rows, r.d);
    EXPECT_EQ(c.upperRow, r.upper);
    EXPECT_EQ(c.lowerRow, r.lower);
    EXPECT_EQ(c.bottomRow, r.bottom);
  }
  RowChange noLower = RescaleRows({400, 300, 0, true, false}, 50);
  EXPECT_TRUE(noLower.clearTwoTrees);
  EXPECT_TRUE(noLower.zeroSavedLower);
  // No old total: the upper row takes the space, no division by zero.
  EXPECT_EQ(RescaleRows({0, 0, 0, false, false}, 0).upperRow, -1);
  EXPECT_EQ(RescaleRows({100, 50, 50, true, false}, -100).upperRow, 100);
}

TEST(PaneLayout, FitPanes) {
  EXPECT_EQ(FitLowerRow(600, 307, 100, false), 293);
  EXPECT_EQ(FitLowerRow(600, 307, 400, true), 293);
  EXPECT_EQ(FitLowerRow(600, 307, 100, true), 100);
  EXPECT_TRUE(TwoTreesAfterFit(5, false));
  EXPECT_FALSE(TwoTreesAfterFit(0, true));
  EXPECT_TRUE(TwoTreesAfterFit(3, true));
  EXPECT_FALSE(TwoTreesAfterFit(3, false));
  EXPECT_TRUE(BottomRowHidden(100, 0));
  EXPECT_FALSE(BottomRowHidden(0, 0));
}

TEST(PaneLayout, FirstWindowAndColumnWidths) {
  struct Row {
    ScreenRect available;
    ScreenRect window;
  };
  const Row rows[] = {
      {{0, 0, 1920, 1080}, {192, 108, 1536, 864}},
      {{0, 32, 1280, 768}, {128, 109, 1024, 614}},   // a panel on top: centred below it
      {{1920, 0, 1000, 700}, {2020, 70, 800, 560}},  // the screen on the right
      {{0, 0, 700, 500}, {30, 10, 640, 480}},        // the smallest usable size
      {{0, 0, 600, 400}, {0, 0, 600, 400}},          // a tiny screen: the whole area
  };
  for (const Row& r : rows) EXPECT_EQ(DefaultWindowRect(r.available), r.window);
  EXPECT_EQ(FittedColumnWidth(40, 60, 300), 60);
  EXPECT_EQ(FittedColumnWidth(120, 60, 300), 120);
  EXPECT_EQ(FittedColumnWidth(900, 60, 300), 300);
}

TEST(CommandRules, EnableAndCheckStates) {
  CommandContext idle;
  idle.selectedUpper = 1;
  idle.selectedLower = 2;
  struct Row {
    int id;
    bool enabled, checked;
  };
  const Row rows[] = {
      {kCmdRename, false, false},  {kCmdView, true, false},       {kCmdDownload, true, false},
      {kCmdAscii, false, true},    {kCmdBinary, true, false},     {kCmdOneTree, false, true},
      {kCmdTwoTrees, true, false}, {kCmdAbortMenu, false, false}, {kCmdAbortButton, true, false},
      {kCmdConnect, true, false},  {kCmdStatusBar, true, true},   {kCmdTrace, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    CommandState s = GetCommandState(r.id, idle);
    EXPECT_EQ(s.enabled, r.enabled);
    EXPECT_EQ(s.checked, r.checked);
  }
  EXPECT_FALSE(GetCommandState(kCmdDisconnect, idle).present);

  CommandContext busy = idle;
  busy.busy = true;
  busy.remoteHostExists = true;
  for (int id : {kCmdConnect, kCmdDisconnect, kCmdView, kCmdExit, kCmdTwoTrees, kCmdFont})
    EXPECT_FALSE(GetCommandState(id, busy).enabled) << id;
  EXPECT_TRUE(GetCommandState(kCmdAbortMenu, busy).enabled);
  EXPECT_TRUE(GetCommandState(kCmdAbortButton, busy).enabled);
  EXPECT_TRUE(GetCommandState(kCmdDisconnect, busy).present);
  busy.abortRequested = true;
  EXPECT_FALSE(GetCommandState(kCmdAbortMenu, busy).enabled);

  CommandContext none;
  for (int id : {kCmdDownload, kCmdUpload, kCmdPrint, kCmdView})
    EXPECT_FALSE(GetCommandState(id, none).enabled) << id;
  EXPECT_TRUE(GetCommandState(kCmdRename, none).enabled);
}

TEST(CommandRules, BusyToolbarIdsAndTitles) {
  EXPECT_EQ(InertToolbarId(kCmdConnect), 2117);
  EXPECT_EQ(InertToolbarId(kCmdPrint), 18);
  EXPECT_EQ(InertToolbarId(kCmdAbortButton), kCmdAbortButton);
  EXPECT_EQ(RealToolbarId(2117, false), kCmdConnect);
  EXPECT_EQ(RealToolbarId(2118, false), 2118);
  EXPECT_EQ(RealToolbarId(2118, true), kCmdDisconnect);
  EXPECT_EQ(WindowTitle(SectionKind::Local, "x", 100), "Kalvenor FTP Client - [Local - ASCII]");
  EXPECT_EQ(WindowTitle(SectionKind::Remote, "ftp.example", 101),
            "Kalvenor FTP Client - [ftp.example - Binary]");
  EXPECT_EQ(WindowTitle(SectionKind::Node, "Remote Connections", 101),
            "Kalvenor FTP Client - [Opening Remote Connection...]");
  EXPECT_EQ(TransferTypeTitle(100), "Kalvenor FTP Client - [ASCII]");
}

class DropRules : public ExplorerFixture {};

TEST_F(DropRules, DropLinesAndTheOrder) {
  mkdirs("drive0/alpha/inner");
  startWithDrives(3);
  tree().SelectItem(0);
  select("alpha");
  // Lines: 0 drive0, 1 parent, 2 alpha (current), 3 inner, 4 drive1, 5 drive2, 6 node.
  ASSERT_EQ(tree().lastSelection(), 2);
  EXPECT_EQ(VisibleTreeLines(100), 7);
  EXPECT_EQ(VisibleTreeLines(96), 6);
  struct Row {
    bool active;
    int y;
    int line;
  };
  const Row rows[] = {
      {true, 6 * 16, 5},   // the node: the line above it
      {true, 9 * 16, 5},   // below the node too
      {true, 2 * 16, 1},   // the current folder line itself: one up
      {true, 0, 0},        // two above the current line but a header: stays
      {false, 2 * 16, 2},  // another tree: no avoiding
      {true, 3 * 16, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.y);
    EXPECT_EQ(DropLineAt(tree(), r.active, 0, r.y), r.line);
  }
  // The second drive's line made current; the first drive keeps its lines:
  // 0 drive0, 1 parent, 2 alpha, 3 inner, 4 drive1 (current), 5 drive2, 6 node.
  tree().SelectItem(4);
  ASSERT_EQ(tree().lastSelection(), 4);
  ASSERT_EQ(lineAt(2).text, "alpha");
  const Row deeper[] = {
      {true, 2 * 16, 1},   // two above the current line, not a header: one more up
      {false, 2 * 16, 2},  // another tree: no avoiding
      {true, 3 * 16, 3},   // the line just above the current one stays
      {true, 4 * 16, 3},   // the current line itself: one up
  };
  for (const Row& r : deeper) {
    SCOPED_TRACE(r.y);
    EXPECT_EQ(DropLineAt(tree(), r.active, 0, r.y), r.line);
  }
  EXPECT_EQ(ScrollForDropLine(3, 3, 5, 20).topLine, 2);
  EXPECT_EQ(ScrollForDropLine(7, 3, 5, 20).dropLine, 8);
  EXPECT_EQ(ScrollForDropLine(5, 3, 5, 20).topLine, 3);

  TransferRequest& request = doc->transferRequest();
  StartDrag(request, 0);
  EXPECT_TRUE(RecordDrop(request, DropTarget::LowerTree, 3, "inner"));
  EXPECT_FALSE(RecordDrop(request, DropTarget::UpperList, -1, ""));  // one target only
  EXPECT_EQ(request.sourceTree(), 0);
  EXPECT_EQ(request.targetTree(), 1);
  EXPECT_EQ(request.folderNameAtDrop, "inner");
  // The lower tree is folded: line 3 is its "Remote Connections" node.
  EXPECT_EQ(TargetSectionFor(*doc, request), 3);
  request.clear();
  StartDrag(request, 1);
  RecordDrop(request, DropTarget::UpperTree, 5, "x");
  EXPECT_EQ(TargetSectionFor(*doc, request), 2);
  request.clear();
  StartDrag(request, 0);
  RecordDrop(request, DropTarget::UpperList, -1, "");
  EXPECT_TRUE(request.targetIsSourceList());
  EXPECT_EQ(ChooseTransferLoop(true, true), TransferLoop::CopyLocal);
  EXPECT_EQ(ChooseTransferLoop(true, false), TransferLoop::Upload);
  EXPECT_EQ(ChooseTransferLoop(false, true), TransferLoop::Download);
  EXPECT_EQ(ChooseTransferLoop(false, false), TransferLoop::CopyBetweenHosts);
}

}  // namespace
}  // namespace trelvo::test
