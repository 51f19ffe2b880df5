// The lines of a tree pane: a plain list of items (text and image id) that
// a Qt item model shows without copying. The images carry the indentation,
// connector lines and plus / minus boxes, so the image id fixes both the
// picture and the level at which a line is drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

enum TreeImage : int {
  kImgDriveFolded = 147,
  kImgDriveUnfolded = 153,
  kImgHostFolded = 180,
  kImgHostUnfolded = 179,
  kImgNodeFolded = 186,
  kImgNodeUnfolded = 187,
  kImgProfile = 188,
  kImgParent = 151,
  kImgCurrentPlain = 143,    // current folder without (known) subfolders
  kImgCurrentOpen = 159,     // current folder, subfolders shown
  kImgCurrentFolded = 160,   // current folder, subfolders folded away
  kImgFolderPlusMore = 140,  // local subfolder with subfolders, not last
  kImgFolderPlusLast = 154,  // local subfolder with subfolders, last
  kImgFolderMore = 155,      // subfolder without plus box, not last
  kImgFolderLast = 164,      // subfolder without plus box, last
  kImgLinkMore = 226,        // remote link folder, not last
  kImgLinkLast = 227,        // remote link folder, last
};

// Picture width in pixels (all images are 16 pixels high); 0 for an unknown id.
int TreeImageWidth(int image);
// Drawing level: 0 headers (drives, hosts, the node), 1 the parent, current
// folder and profile lines, 2 subfolders; -1 for an unknown id.
int TreeImageLevel(int image);

struct TreeItem {
  std::string text;
  int image = 0;
  // The real name of a local folder line whose text is shown in lower case
  // (names keep their case on disk); empty when the text is the name.
  std::string name;
  const std::string& realName() const { return name.empty() ? text : name; }
  int level() const { return TreeImageLevel(image); }
};

// Told of every change of a TreeItems list, after it happened.
class TreeItemsObserver {
 public:
  virtual ~TreeItemsObserver() = default;
  virtual void itemsInserted(int first, int count) = 0;
  virtual void itemsRemoved(int first, int count) = 0;
  virtual void itemChanged(int row) = 0;
  // The selected row changed (-1: none). Never starts a navigation.
  virtual void selectionMoved(int row) = 0;
  // Redrawing switched off / on (a view may hold its repaints meanwhile).
  virtual void redrawSwitched(bool on) = 0;
};

// The list box of one tree pane.
class TreeItems {
 public:
  int count() const { return static_cast<int>(items_.size()); }
  const TreeItem& at(int row) const { return items_[static_cast<std::size_t>(row)]; }
  bool valid(int row) const { return row >= 0 && row < count(); }

  // Inserts at `row` (-1 or count(): appends); returns the row or -1.
  int insert(int row, TreeItem item);
  // Inserts several items from `row` on in one change (one notification).
  int insertMany(int row, std::vector<TreeItem> items);
  // Removes rows first .. first+n-1 (clamped to the list).
  void remove(int first, int n);
  void clear();
  void setText(int row, std::string text);

  int selected() const { return selected_; }
  // Selects `row` (out of range: no selection) without running a navigation.
  void select(int row);

  bool redraw() const { return redraw_; }
  void setRedraw(bool on);

  // Null removes the observer.
  void setObserver(TreeItemsObserver* observer) { observer_ = observer; }

 private:
  std::vector<TreeItem> items_;
  int selected_ = -1;
  bool redraw_ = true;
  TreeItemsObserver* observer_ = nullptr;
};

}  // namespace trelvo
