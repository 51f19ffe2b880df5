// Reading real local folders for the tree and the file list: subfolder
// names, file names with their status texts, and the depth of a folder
// below its root. Local folders are kept with a trailing "/".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

// Which entries of a folder are read: a link counts as what it points to
// (a dangling or looping link is a file).
enum class EntryKind { kFolder, kFile };

struct EntryNamesRead {
  int error = 0;  // errno of opening or reading the folder; 0 success
  std::vector<std::string> names;
};
// The names of the entries of `folder` of one kind, "." and ".." left out:
// subfolders sorted case-insensitively (ties: byte order) as the tree shows
// them, files in the order the file system returns them (the file list
// sorts them its own way).
EntryNamesRead ReadEntryNames(const std::string& folder, EntryKind kind);
// Whether `folder` has at least one subfolder (stops at the first).
bool HasSubfolders(const std::string& folder);

// The status of files of one folder, read relative to the open folder so
// that a folder of many files costs one path lookup per file name only.
struct LocalFileStatus {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
  bool writable = false;   // by this user
};
class FolderStatusReader {
 public:
  explicit FolderStatusReader(const std::string& folder);
  ~FolderStatusReader();
  FolderStatusReader(const FolderStatusReader&) = delete;
  FolderStatusReader& operator=(const FolderStatusReader&) = delete;
  // False when the status cannot be read; a link whose target is gone
  // gives the link's own status.
  bool read(const std::string& name, LocalFileStatus& out) const;

 private:
  int fd_;
};

// "03:05 PM" for a local time on a 12-hour clock (00:15 is "12:15 AM",
// 12:30 is "12:30 PM"); the file list and the overwrite question share it.
std::string TwelveHourTime(const std::tm& local);
// "7/4/1996  03:05 PM" for a local time.
std::string LocalDateText(const std::tm& local);
// "R---" style: R not writable by the user, A and S "-", H a name starting with ".".
std::string LocalAttributesText(bool writable, std::string_view name);

// The depth of `folder` below `root` (both with a trailing "/"): 1 at the
// root, 1 + the number of components below it otherwise.
int LocalFolderDepth(std::string_view root, std::string_view folder);
// The last component of a folder kept with a trailing "/" ("" at "/").
std::string LastComponent(std::string_view folder);
// The folder without its last component, trailing "/" kept.
std::string ParentFolder(std::string_view folder);

// Makes `folder` the process's current directory (0 or errno).
int EnterLocalFolder(const std::string& folder);

}  // namespace trelvo
