// Keeping a remote section's current folder in step with the server: the
// PWD reply read back by host type, entering a subfolder, and the folder
// depth the tree pane indents and folds by.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

// What a PWD reply says, read by the rules of a host type.
struct PwdReading {
  std::string path;        // the tree's current path
  std::string folderName;  // the tree's current folder name
};
PwdReading ReadPwdReply(std::string_view reply, int hostType, char separator);

// The argument of the CWD that enters subfolder `name` of `currentFolder`.
std::string SubfolderTarget(std::string_view name, std::string_view currentFolder, int hostType);

// Reads the server's current folder into the tree's path and folder name
// and the section's current folder. 0, 3 when the section is not connected,
// or the error of ftp_pwd.
int RefreshRemoteFolder(int tree, int section);
// Changes into subfolder `name`; failures are reported to the user.
// Returns the engine's result (0 success).
int EnterRemoteFolder(std::string_view name, int tree, int section);
// Sets the section's folder depth (1 for the root).
void ComputeFolderDepth(int tree, int section);

}  // namespace trelvo
