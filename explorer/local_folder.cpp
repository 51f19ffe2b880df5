/*
 * Reads local folders through POSIX directory and stat calls: the entry names of one kind, whether
 * a folder has a subfolder, and per-file status read relative to an open folder descriptor. The
 * remaining functions are text and path helpers for the list's columns and for folders kept with a
 * trailing slash, plus a change of the process's current directory. DirHandle and
 * FolderStatusReader hold the open handle for one read and release it in their destructors.
 */
#include "explorer/local_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace trelvo {

namespace {

// Closes a DIR* on every way out.
class DirHandle {
 public:
  // errno is captured at once, before any later call can overwrite it.
  explicit DirHandle(const std::string& folder) : dir_(::opendir(folder.c_str())) {
    if (!dir_) error_ = errno;
  }
  ~DirHandle() {
    if (dir_) ::closedir(dir_);
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DIR* get() const { return dir_; }
  int error() const { return error_; }

 private:
  DIR* dir_;
  int error_ = 0;
};

bool IsDotName(const char* name) {
  // Only "." and ".." match; a hidden name such as ".git" is an ordinary entry.
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether the entry is a folder; a link counts by what it points to (a
// dangling or looping link is not a folder).
bool EntryIsFolder(DIR* dir, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  // A known d_type other than directory or link settles the answer without a stat; a link, or a
  // file system that leaves d_type unknown, needs fstatat, which follows links because its flag is
  // 0.
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  struct stat st;
  if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) return false;
  return S_ISDIR(st.st_mode);
}

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Folds ASCII letters to lower case. A name that is a prefix of another sorts first ("ab" before
// "abc"), and names that are equal apart from case fall back to byte order, so "B" precedes "b"
// and the order is total.
bool CaseInsensitiveLess(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Lower(static_cast<unsigned char>(a[i]));
    unsigned char y = Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

EntryNamesRead ReadEntryNames(const std::string& folder, EntryKind kind) {
  EntryNamesRead read;
  DirHandle dir(folder);
  if (!dir.get()) {
    read.error = dir.error();
    return read;
  }
  const bool folders = kind == EntryKind::kFolder;
  // readdir returns null both at the end and on an error, so errno is cleared before each call; a
  // nonzero value after the loop then means a read failure, not a leftover from EntryIsFolder's
  // fstatat.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsDotName(entry->d_name) && EntryIsFolder(dir.get(), entry) == folders)
      read.names.emplace_back(entry->d_name);
    errno = 0;
  }
  // Names read before the failure are kept alongside the error.
  if (errno != 0) read.error = errno;
  // Only folder names are sorted; file names stay in readdir order.
  if (folders) std::sort(read.names.begin(), read.names.end(), CaseInsensitiveLess);
  return read;
}

bool HasSubfolders(const std::string& folder) {
  DirHandle dir(folder);
  if (!dir.get()) return false;
  // A read error here is not told apart from the end of the folder; both give false.
  while (const dirent* entry = ::readdir(dir.get()))
    if (!IsDotName(entry->d_name) && EntryIsFolder(dir.get(), entry)) return true;
  return false;
}

FolderStatusReader::FolderStatusReader(const std::string& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderStatusReader::~FolderStatusReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderStatusReader::read(const std::string& name, LocalFileStatus& out) const {
  if (fd_ < 0) return false;
  struct stat st;
  // The followed status comes first; the link's own status is used only when that fails, as for a
  // dangling link.
  if (::fstatat(fd_, name.c_str(), &st, 0) != 0 &&
      ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.mtime = static_cast<std::int64_t>(st.st_mtime);
  // With flag 0, faccessat checks against the real user and group IDs and follows links.
  out.writable = ::faccessat(fd_, name.c_str(), W_OK, 0) == 0;
  return true;
}

std::string TwelveHourTime(const std::tm& local) {
  // Noon's hour is afternoon (12:30 PM) and midnight's hour reads 12 on the
  // face (00:15 is 12:15 AM).
  const bool pm = local.tm_hour >= 12;
  // Hour 12 gives 12 PM, hour 0 gives 12 AM, and hour 15 gives 03 PM.
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d %s", hour, local.tm_min, pm ? "PM" : "AM");
  return text;
}

std::string LocalDateText(const std::tm& local) {
  char date[48];
  // tm_mon counts from 0 and tm_year from 1900; the month and day have no leading zero, and two
  // blanks separate the date from the time.
  std::snprintf(date, sizeof date, "%d/%d/%04d  ", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return date + TwelveHourTime(local);
}

std::string LocalAttributesText(bool writable, std::string_view name) {
  std::string text = "----";
  // Position 0 is R for a file this user cannot write and position 3 is H for a dot name, so a
  // read-only ".profile" gives "R--H".
  if (!writable) text[0] = 'R';
  if (!name.empty() && name.front() == '.') text[3] = 'H';
  return text;
}

int LocalFolderDepth(std::string_view root, std::string_view folder) {
  // A folder no longer than the root counts as the root itself.
  if (folder.size() <= root.size()) return 1;
  int depth = 1;
  // Counts the slashes after the root: root "/" and folder "/home/smith/" give 1 + 2 = 3.
  for (char c : folder.substr(root.size()))
    if (c == '/') ++depth;
  return depth;
}

std::string LastComponent(std::string_view folder) {
  // One trailing slash is removed first: "/home/smith/" gives "smith", and "/" gives "".
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  std::size_t slash = folder.rfind('/');
  return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

std::string ParentFolder(std::string_view folder) {
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  std::size_t slash = folder.rfind('/');
  // A path with no slash left, including "/" itself, has "/" as its parent; "/home/smith/" gives
  // "/home/".
  if (slash == std::string_view::npos) return "/";
  return std::string(folder.substr(0, slash + 1));
}

int EnterLocalFolder(const std::string& folder) {
  // An empty path is refused with ENOENT before chdir is called.
  if (folder.empty()) return ENOENT;
  return ::chdir(folder.c_str()) == 0 ? 0 : errno;
}

}  // namespace trelvo
