// Row arithmetic of the explorer window: three stacked rows (the upper
// pair, the lower pair, the bottom row with the trace or the viewer). Pure
// functions over heights in pixels; divisions drop the remainder. The Qt
// frame reads the current heights, calls these and applies the result.
#pragma once

#include <optional>

namespace trelvo {

constexpr int kRowGap = 7;

// What the rows look like now.
struct RowState {
  int clientHeight = 0;  // the explorer window's client height (H)
  int upperRow = 0;      // U
  int lowerRow = 0;      // L, the lower pair's row
  bool twoTreesShown = false;
  bool bottomShown = false;  // the trace or the viewer is shown
};

// New row heights; -1 leaves a row as it is.
struct RowChange {
  int upperRow = -1;
  int lowerRow = -1;
  int bottomRow = -1;
  bool clearTwoTrees = false;   // twoTreesShown := 0
  bool setTwoTrees = false;     // twoTreesShown := 1
  bool zeroSavedLower = false;  // saved lower tree / lower list heights := 0
};

// Rescale rows (d = old height - new height of the shared space): every
// shown row keeps its whole-percent share; the last shown row takes the
// rounding losses.
RowChange RescaleRows(const RowState& rows, int d);

// Saved heights used by the show commands.
struct SavedHeights {
  int upperTree = 0;
  int lowerTree = 0;
  int bottom = 0;  // the text pane
};

// Show One Tree: upper row H + 7, or the saved trees + 7 with a bottom row,
// or 30 when the saved trees have no height; the lower pair gets 0.
RowChange ShowOneTreeRows(int clientHeight, const SavedHeights& saved, bool bottomShown);
// Show Two Trees: half of H (two thirds of H first when a bottom row of
// more than 4 pixels is shown); nothing when H <= 16 (refused).
std::optional<RowChange> ShowTwoTreesRows(int clientHeight, const SavedHeights& saved,
                                          bool bottomShown);
// Opening the bottom row (trace or viewer) takes a third of the trees'
// height from them in proportion; nothing when their height is <= 40 (refused).
std::optional<RowChange> OpenBottomRowRows(const SavedHeights& saved);

// Fit panes: the lower pair's row is limited to H - the upper row and,
// without a bottom row, raised to it.
int FitLowerRow(int clientHeight, int upperRow, int lowerRow, bool bottomShown);
// twoTreesShown after fitting a lower-pair pane of `height`: set above 4,
// cleared at 0, unchanged from 1 to 4.
bool TwoTreesAfterFit(int lowerPaneHeight, bool twoTreesShown);
// A bottom row of height 0 with a positive width hides the trace and viewer.
bool BottomRowHidden(int bottomWidth, int bottomHeight);

// A rectangle on the screen: position and size.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};
// The window's place when none is stored: `percent` of the screen's
// available area, centred in it, never below the smallest usable size
// (nor above the area).
ScreenRect DefaultWindowRect(const ScreenRect& available, int percent = 80);

// Column width of a file list fitted to its text: the wider of the text and
// the header, at most `cap`.
int FittedColumnWidth(int textWidth, int headerWidth, int cap);

}  // namespace trelvo
