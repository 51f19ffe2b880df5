/*
 * Maps tree image ids to picture widths and drawing levels, and keeps a pane's item list with its
 * selected row in step. Each changing call edits the vector first, then adjusts the selection
 * index, and only then tells the observer, so a view hears of a change once it is in place.
 */
#include "explorer/tree_items.h"

#include <algorithm>

namespace trelvo {

int TreeImageWidth(int image) {
  switch (image) {
    case kImgDriveFolded:
    case kImgDriveUnfolded:
    case kImgHostFolded:
    case kImgHostUnfolded:
    case kImgParent:
      return 38;
    case kImgNodeFolded:
    case kImgNodeUnfolded:
      return 35;
    case kImgProfile:
      return 37;
    case kImgCurrentPlain:
    case kImgCurrentOpen:
    case kImgCurrentFolded:
      return 57;
    case kImgFolderPlusMore:
    case kImgFolderPlusLast:
    case kImgFolderMore:
    case kImgFolderLast:
    case kImgLinkMore:
    case kImgLinkLast:
      return 80;
    default:
      return 0;
  }
}

// The level is derived from the width. Width 38 covers drives, hosts and the parent line, and
// among them only the parent id gives level 1. An unknown id has width 0 and so level -1.
int TreeImageLevel(int image) {
  switch (TreeImageWidth(image)) {
    case 35:
      return 0;
    case 38:
      return image == kImgParent ? 1 : 0;
    case 37:
    case 57:
      return 1;
    case 80:
      return 2;
    default:
      return -1;
  }
}

int TreeItems::insert(int row, TreeItem item) {
  std::vector<TreeItem> one;
  one.push_back(std::move(item));
  return insertMany(row, std::move(one));
}

int TreeItems::insertMany(int row, std::vector<TreeItem> items) {
  // Any row outside 0..count(), -1 included, appends.
  if (row < 0 || row > count()) row = count();
  if (items.empty()) return row;
  const int n = static_cast<int>(items.size());
  items_.insert(items_.begin() + row, std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
  // A selection at or after the insertion point moves down with its line: selected 4 with three
  // lines inserted at 2 becomes 7.
  if (selected_ >= row) selected_ += n;
  if (observer_) observer_->itemsInserted(row, n);
  return row;
}

void TreeItems::remove(int first, int n) {
  if (first < 0) {
    // A negative start trims the count by the rows before 0: remove(-2, 5) removes rows 0 to 2.
    n += first;
    first = 0;
  }
  n = std::min(n, count() - first);
  if (n <= 0) return;
  items_.erase(items_.begin() + first, items_.begin() + first + n);
  bool lost = false;
  // A selection after the removed range moves up by n; one inside it is lost.
  if (selected_ >= first + n) {
    selected_ -= n;
  } else if (selected_ >= first) {
    selected_ = -1;
    lost = true;
  }
  if (observer_) observer_->itemsRemoved(first, n);
  // The selected line went with the others: the views hear of it.
  if (lost && observer_) observer_->selectionMoved(-1);
}

void TreeItems::clear() { remove(0, count()); }

void TreeItems::setText(int row, std::string text) {
  if (!valid(row)) return;
  items_[static_cast<std::size_t>(row)].text = std::move(text);
  if (observer_) observer_->itemChanged(row);
}

void TreeItems::select(int row) {
  int next = valid(row) ? row : -1;
  // Reselecting the same row sends no notification.
  if (next == selected_) return;
  selected_ = next;
  if (observer_) observer_->selectionMoved(selected_);
}

void TreeItems::setRedraw(bool on) {
  if (on == redraw_) return;
  redraw_ = on;
  if (observer_) observer_->redrawSwitched(on);
}

}  // namespace trelvo
