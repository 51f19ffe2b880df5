// One file-list pane (upper and lower are two instances): the rows of the
// current folder's files, their marks, the anchor of Shift ranges and the
// selection that every file command reads. Plain C++; a Qt item model shows
// rows() and forwards clicks and selection changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/main_doc.h"
#include "explorer/transfer_request.h"

namespace trelvo {

struct FileRow {
  std::string name;  // as shown (lower case when the tree's option says so)
  // The name in the tree's listing when `name` shows it in lower case;
  // empty when they are the same.
  std::string realName;
  const std::string& listedName() const { return realName.empty() ? name : realName; }
  std::string size;  // decimal text
  std::string date;
  std::string attributes;
  bool selected = false;
  int mark = 0;  // 0 not marked, 1 marked as selected, 2 clicked again while marked
};

// Told of every change of a FileRows list, after it happened.
class FileRowsObserver {
 public:
  virtual ~FileRowsObserver() = default;
  // Everything changed (refill, clear).
  virtual void rowsReset() = 0;
  // Told before and after rows go in at `first` (a Qt model must announce
  // an insertion while the old rows are still there).
  virtual void rowsInserting(int first, int count) = 0;
  virtual void rowsInserted(int first, int count) = 0;
  virtual void rowsRemoved(int first, int count) = 0;
  // Selection or mark of rows first..last changed.
  virtual void rowsChanged(int first, int last) = 0;
};

// Rows in ascending byte order of their names; equal names keep the order
// in which they came. The rows stay where they were made; a list of
// positions gives their shown order, so a refill never moves them about.
class FileRows {
 public:
  int count() const { return static_cast<int>(order_.size()); }
  const FileRow& at(int row) const { return storage_[order_[static_cast<std::size_t>(row)]]; }
  bool valid(int row) const { return row >= 0 && row < count(); }

  // Replaces all rows by `rows` sorted as above (O(n log n)), one reset.
  void fill(std::vector<FileRow> rows);
  // Replaces all rows by `rows`, already in that order, one reset.
  void assignSorted(std::vector<FileRow> rows);
  // The rows' storage, emptied but with its room kept, for the next
  // assignSorted (a refill of a large folder then reuses its memory).
  std::vector<FileRow> takeStorage();
  // Inserts one row after the last row whose name is <= its name; returns the row.
  int insertSorted(FileRow row);
  void remove(int row);
  void clear();

  void setSelected(int row, bool on);
  void setMark(int row, int mark);
  // Kept as rows change: the window asks for it several times a second.
  int selectedCount() const { return selected_; }
  // Every row at once, with one change notification.
  void setAll(bool selected, int mark);
  // Every row's selection flipped, marked 1 when now selected, else 0.
  void invertAll();

  void setObserver(FileRowsObserver* observer) { observer_ = observer; }
  void notifyChanged(int first, int last);

 private:
  FileRow& mutableAt(int row) { return storage_[order_[static_cast<std::size_t>(row)]]; }
  void countSelected();

  std::vector<FileRow> storage_;
  std::vector<std::uint32_t> order_;  // shown row -> place in storage_
  int selected_ = 0;                  // rows with `selected` set
  FileRowsObserver* observer_ = nullptr;
};

class FileListPane : public DocView {
 public:
  FileListPane(CMainDoc& doc, int tree);

  int tree() const { return tree_; }
  FileRows& rows() { return rows_; }
  const FileRows& rows() const { return rows_; }
  int anchor() const { return anchor_; }

  // Refill from the tree's current section (local folder read here, remote
  // from the tree's listing); the rows keep the exact sorted order.
  void Refill();

  // Left button down on `row` (-1: no row), Shift held or not. Returns true
  // when a drag may start (the row's name is not empty).
  bool ClickMark(int row, bool shift);
  // The user (or the control) changed a row's selection.
  void SetRowSelected(int row, bool on);

  // Selection changed: the dispatcher of the document when one is set,
  // else the list's own steps (UnmarkReclicked, RebuildSelection,
  // ShowStatistics). Ignored while busy.
  void SelectionChanged();
  // Rows marked 2 are unmarked and deselected (marked 1 again when the
  // click that marked them ended in a drop).
  void UnmarkReclicked(bool dropped);
  // The TransferSelection from the selected rows; false when a selected
  // row has no entry in the tree's listing.
  bool RebuildSelection();
  // Statistics line in the status bar, when statistics are on.
  void ShowStatistics();
  // After a transfer: drops selection entries whose rows are no longer marked.
  void DropUnmarkedFromSelection();
  TransferSelection& selection();

  // "3  file(s) (1200  Bytes)" or "No files selected".
  std::string StatisticsText() const;

  // Select All / Deselect All / Invert Selection on this list.
  void SelectAllRows();
  void DeselectAllRows();
  void InvertRows();

  // Adds one file row in its sorted place (after a transfer brought a new
  // file into the shown folder); returns the row.
  int InsertFile(FileRow row);

  // DocView: Refill (or the skip / selection requests).
  int viewHint() const override { return ListHint(tree_); }
  void OnUpdate(DocView* sender, int hint) override;

 private:
  CMainDoc& doc_;
  const int tree_;
  FileRows rows_;
  int anchor_ = -1;
};

// The date text of a local file time (seconds since the epoch, local zone).
std::string LocalFileDateText(std::int64_t mtime);

}  // namespace trelvo
