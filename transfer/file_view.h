// The View command: one selected file, local or remote, shown in the file
// contents viewer (Seams().viewer). A remote file is fetched first into a
// view file of the user's own folder; the view files of the last remote view
// are deleted before the next one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

class CMainDoc;
class FileRows;

// View files are this prefix followed by the remote file's name.
inline constexpr std::string_view kViewFilePrefix = "TrelvotmpVVV";

// The folder of the view files (no trailing "/"): $XDG_CACHE_HOME/Trelvo/view
// (~/.cache/Trelvo/view), else Trelvo-<uid> in the temporary folder.
std::string ViewFolder();
// Makes `folder` when it is not there and keeps it to its owner alone;
// false (and why on standard error) when it cannot be made or is not a
// folder of this user.
bool PrepareViewFolder(const std::string& folder);
// kViewFilePrefix + `remoteName` as one local file name: a server's name
// never chooses the folder ("/", control characters and bytes that are not
// UTF-8 become "_"), and it is cut to the longest name a file system takes.
std::string ViewFileName(std::string_view remoteName);
// Deletes every entry of `folder` whose name starts with kViewFilePrefix.
void DeleteOldViewFiles(const std::string& folder);

// The selected rows of one file list: listed names and listed sizes
// (decimal text), in row order.
struct SelectedFile {
  std::string name;
  std::string size;
};
std::vector<SelectedFile> SelectedFiles(const FileRows& rows);

// The View command (32846).
void ViewSelectedFile(CMainDoc& doc);

}  // namespace trelvo
