// One tree pane (the upper and the lower tree are two instances): its
// lines over the tree's section table, the operations that build them and
// the navigation a selection starts. Plain C++; a Qt view shows items()
// and forwards the user's selections to SelectItem.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/program_state.h"
#include "explorer/main_doc.h"
#include "explorer/tree_items.h"

namespace trelvo {

// Results of LocalListing besides a subfolder count.
constexpr int kDriveNotReady = -1;
constexpr int kFolderGoneReset = -2;
// Change into: the remote change or listing failed (message shown there).
constexpr int kRemoteChangeFailed = -99;

class TreePane : public DocView {
 public:
  TreePane(CMainDoc& doc, int tree);

  int tree() const { return tree_; }
  TreeItems& items() { return items_; }
  const TreeItems& items() const { return items_; }

  // List index of a section's header; for section == count, the end.
  int firstItem(int section) const;
  bool refoldPending(int section) const { return refold_[Slot(section)]; }
  int lastSelection() const { return lastSelection_; }

  // Section table and lines at the start: the drives (147), then
  // "Remote Connections" (186); item 1 selected.
  void InitialUpdate();

  // Inserts a line; the lower-case rule applies while the tree's current
  // section is a local drive. Returns the row or -1.
  int InsertTreeItem(int row, std::string text, int image);
  void ReplaceTreeItemText(int row, std::string text);

  // Reads the subfolders of the current section's current folder into
  // folderNames(): their number, kDriveNotReady or kFolderGoneReset.
  int LocalListing();
  const std::vector<std::string>& folderNames() const { return folderNames_; }
  // Inserts the subfolder lines of the current section at `base` (the
  // local names of folderNames(), or the tree listing's remote folders)
  // and returns how many.
  int InsertSubfolders(int section, int base);

  // Right click or Space on `row`: asks for a folder and goes there.
  void ChangeWorkingFolder(int row);
  // Space: the "Change working drive/system" dialog.
  void ChangeDrive();

  // The user selected `row`: it is selected and the navigation runs.
  void SelectItem(int row);
  // The navigation for the selected row (the list box's selection change).
  void SelectionChanged();

  // Create Folder made `name` in the current folder: when the section is
  // unfolded and shows more than its header, the name's line goes just below
  // the current-folder line (no listing is read again).
  void FolderCreated(const std::string& name);

  // Rebuilds a host section's lines from the server's current folder.
  void RebuildRemoteSection(int section);

  // DocView: the requests of this tree, in their order.
  int viewHint() const override { return TreeHint(tree_); }
  void OnUpdate(DocView* sender, int hint) override;

  // Section removal (through CMainDoc): the lines of `section` go; returns
  // how many.
  int RemoveSectionLines(int section);
  // The later sections moved down by one: their firstItem and refold flags
  // follow; the current index and lastSelection follow as the tree did.
  void SectionsMovedDown(int section, int removedLines, bool wasCurrent, int oldCurrent);

  // Lower-case display of local items (the tree's option).
  bool lowerCase() const;

 private:
  // The row after the last line of `section`.
  int endOf(int section) const;
  void shiftAfter(int section, int delta);
  bool isLocal(int section) const;
  bool isNode(int section) const;
  const std::string& rootOf(int section) const;
  // The header text a section shows (drive text or display name).
  std::string headerText(int section) const;
  // Lines of one section from `row` on: parent, current folder, subfolders.
  int insertFolderLines(int section, int row, const std::string& parentText, int subfolders);
  int currentFolderImage(int subfolders) const;
  // A folder name behind a line: the real name when the text is shown in lower case.
  std::string lineName(int row) const;

  // Change Working Folder's two branches for section k and the folder typed,
  // and the section's new lines once the change went through.
  void changeLocalFolder(int k, std::string text);
  void changeRemoteFolder(int k, std::string text);
  void showChangedFolder(int k, int headerImage, const std::string& parentText, int subfolders);

  // Ends a navigation's busy state: back to what it was when the navigation
  // began (a navigation can run inside another operation, e.g. the re-list
  // after a host dropped during a listing of the other tree).
  void endBusy();

  // Navigation pieces (tree_pane_navigation.cpp).
  void successEnd(int section, int delta);
  void failureEnd();
  void cleanUp();
  void notifyOthers();
  bool sectionLost(int section, int handle);
  void foldSection(int k, int s, int e);
  void unfoldSection(int k, int s);
  int changeInto(int k, const std::string* name);
  void handleChangeFailure(int k, int result, const std::string& savedPath);
  void descend(int k, int s, int e, const std::string& name, const std::string& savedPath,
               int subfolders);
  void belowRoot(int k, int s, int e, int index, const std::string& savedPath);
  void goUp(int k, int s, int e, const std::string& savedPath);
  void remoteNode(int k, int s, int index);
  void connect(int k, int s, int index);
  void changePartition(int k, int s, int e);
  void connectionLost(int k);
  std::string remoteParentText(int k);
  int resetToRoot(int k);

  static std::size_t Slot(int section) {
    return section >= 0 && section <= MAX_TREE_SECTIONS ? static_cast<std::size_t>(section) : 0;
  }

  CMainDoc& doc_;
  const int tree_;
  TreeItems items_;
  std::array<int, MAX_TREE_SECTIONS + 2> first_{};
  std::array<bool, MAX_TREE_SECTIONS + 2> refold_{};
  int lastSelection_ = 0;
  std::vector<std::string> folderNames_;
  int busyBefore_ = 0;
};

}  // namespace trelvo
