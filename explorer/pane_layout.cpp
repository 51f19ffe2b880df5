/*
 * Computes new row heights for the explorer window's resize and show commands with integer
 * arithmetic only. Callers pass current or saved heights and apply the returned RowChange, where
 * -1 leaves a row as it is. RescaleRows turns each taking row's height into a whole percentage of
 * the old total and applies it to the new height. The other functions each cover one command or
 * fit step, and the last two size the window and a list column.
 */
#include "explorer/pane_layout.h"

#include <algorithm>

namespace trelvo {

RowChange RescaleRows(const RowState& rows, int d) {
  RowChange change;
  if (d == 0) return change;
  // Negative heights count as 0.
  const int u = std::max(rows.upperRow, 0);
  const int l = std::max(rows.lowerRow, 0);
  bool twoTrees = rows.twoTreesShown;
  // A lower row of 0 is reported as closed: two trees is cleared, the saved lower heights are
  // zeroed, and the lower row takes no share.
  if (l == 0) {
    change.zeroSavedLower = true;
    change.clearTwoTrees = true;
    twoTrees = false;
  }
  const int h = rows.clientHeight;
  const int t = h + d;
  // The bottom row is what the old total leaves after the two pair rows.
  const int b = std::max(t - u - l, 0);
  const bool upperTakes = u > 0;
  const bool lowerTakes = l > 0 && twoTrees;
  const bool bottomTakes = b > 0 && rows.bottomShown;
  const int taking = int(upperTakes) + int(lowerTakes) + int(bottomTakes);
  // Without an old total there are no shares to keep: the upper row takes
  // the space, as when no row takes part.
  if (taking == 0 || t <= 0) {
    change.upperRow = h;
    return change;
  }
  // A non-positive new height leaves every row unchanged.
  if (h <= 0) return change;

  // With H = 500, d = 100, U = 300, L = 200, two trees and a bottom row (B = 100, t = 600), the
  // shares are 50, 33 and 16. They sum to 99, so pB becomes 17, and the rows become 250, 165 and
  // 85.
  int pU = u > 0 ? u * 100 / t : 0;
  if (taking == 1) pU = 100;
  change.upperRow = h * pU / 100;
  int pL = 0;
  if (lowerTakes) {
    pL = l * 100 / t;
    // With exactly two rows taking, the lower row gets what the other leaves: 100 - pU, or 100
    // minus the bottom's share when the upper row has no height.
    if (pU + pL != 100 && taking == 2) pL = pU > 0 ? 100 - pU : 100 - b * 100 / t;
    change.lowerRow = h * pL / 100;
  }
  if (bottomTakes) {
    int pB = b * 100 / t;
    if (pU + pL + pB != 100) pB = 100 - pU - pL;
    change.bottomRow = h * pB / 100;
  }
  return change;
}

RowChange ShowOneTreeRows(int clientHeight, const SavedHeights& saved, bool bottomShown) {
  RowChange change;
  const int s = saved.upperTree + saved.lowerTree;
  // Saved trees with no height give a fixed 30; with a bottom row, the upper row takes both saved
  // trees plus the gap, otherwise the whole client height plus the gap.
  if (s <= 0)
    change.upperRow = 30;
  else if (bottomShown)
    change.upperRow = saved.upperTree + kRowGap + saved.lowerTree;
  else
    change.upperRow = clientHeight + kRowGap;
  change.lowerRow = 0;
  change.clearTwoTrees = true;
  return change;
}

std::optional<RowChange> ShowTwoTreesRows(int clientHeight, const SavedHeights& saved,
                                          bool bottomShown) {
  int h = clientHeight;
  // With a bottom row taller than 4, only two thirds of H is split: H = 600 gives rows of 207 and
  // 200.
  if (bottomShown && saved.bottom > 4) h = 2 * h / 3;
  if (h <= 16) return std::nullopt;
  RowChange change;
  const int half = h / 2;
  change.upperRow = half + kRowGap;
  change.lowerRow = half;
  change.setTwoTrees = true;
  return change;
}

std::optional<RowChange> OpenBottomRowRows(const SavedHeights& saved) {
  const int s = saved.upperTree + saved.lowerTree;
  if (s <= 40) return std::nullopt;
  RowChange change;
  const int third = s / 3;
  // The third is taken in proportion: 200 and 100 give s = 300, a third of 100 and k = 66, so the
  // rows become 134 and 66; a row that would go negative is left unchanged.
  const int k = saved.upperTree * third / s;
  if (saved.upperTree >= third) change.upperRow = saved.upperTree - k;
  if (saved.lowerTree - (third - k) >= 0) change.lowerRow = saved.lowerTree - (third - k);
  return change;
}

int FitLowerRow(int clientHeight, int upperRow, int lowerRow, bool bottomShown) {
  const int room = std::max(clientHeight - upperRow, 0);
  if (!bottomShown) return room;
  // Without a bottom row, the lower row fills all the room under the upper row; with one, it is
  // only clipped to that room.
  return std::min(std::max(lowerRow, 0), room);
}

bool TwoTreesAfterFit(int lowerPaneHeight, bool twoTreesShown) {
  if (lowerPaneHeight > 4) return true;
  if (lowerPaneHeight == 0) return false;
  return twoTreesShown;
}

bool BottomRowHidden(int bottomWidth, int bottomHeight) {
  return bottomHeight == 0 && bottomWidth > 0;
}

ScreenRect DefaultWindowRect(const ScreenRect& available, int percent) {
  constexpr int kSmallestWidth = 640;
  constexpr int kSmallestHeight = 480;
  ScreenRect r;
  // Each side is the percentage of the available side, raised to the 640 by 480 minimum but never
  // past the available size, then centred: 1000 wide at 80 percent gives 800 at left + 100.
  r.width = std::min(std::max(available.width * percent / 100, kSmallestWidth), available.width);
  r.height =
      std::min(std::max(available.height * percent / 100, kSmallestHeight), available.height);
  r.left = available.left + (available.width - r.width) / 2;
  r.top = available.top + (available.height - r.height) / 2;
  return r;
}

int FittedColumnWidth(int textWidth, int headerWidth, int cap) {
  return std::min(std::max(textWidth, headerWidth), cap);
}

}  // namespace trelvo
