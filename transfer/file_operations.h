// Rename, Delete and Create Folder on the current section of a tree, local
// or remote: the selected file(s) of a file list, or the tree's current
// folder when no file is selected.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace trelvo {

// What the commands read of the panes.
struct FileOpContext {
  int activeTree = 0;
  // Names selected in the upper and the lower file list, in row order.
  std::array<std::vector<std::string>, 2> selected;
  // Per tree: the current section's header line and the current-folder line.
  std::array<int, 2> firstItem{};
  std::array<int, 2> lastSelection{};
};

// What the panes are to do afterwards.
struct FileOpResult {
  int hint = -1;  // the update hint to send (1, 2, 4, 8); -1: none
  int tree = 0;   // the tree the command worked on
  // The tree's current-folder line shows newFolderName.
  bool folderNameChanged = false;
  std::string newFolderName;
  // The tree moves to the parent folder.
  bool folderDeleted = false;
  // A folder was created in the current folder: its tree line goes below
  // lastSelection (when the section is unfolded).
  bool folderCreated = false;
  std::string createdFolder;
};

FileOpResult RenameObject(const FileOpContext& context);
FileOpResult DeleteObjects(const FileOpContext& context);
FileOpResult CreateNewFolder(const FileOpContext& context);

// The running system's version as a major and minor number; tests inject one.
struct SystemVersion {
  int major = 0;
  int minor = 0;
};
SystemVersion RunningSystemVersion();
// Old systems (3.11 and before) allow no blank in a new folder's name.
bool BlankAllowedInFolderName(SystemVersion version);

}  // namespace trelvo
