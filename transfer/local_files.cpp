/*
 * Local file-system helpers for transfers: name checks, free space, a read-only test, the folder
 * part of a path and where the staging file lives. FreeBytes and StagingFilePath ask Seams()
 * first, so a set seam replaces the system lookup.
 */
#include "transfer/local_files.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "localfs/replaced_file_mode.h"
#include "model/seams.h"
#include "localfs/local_name.h"
#include "transfer/transfer_state.h"

namespace trelvo {

bool IsPlainLocalName(std::string_view name) {
  return IsSafeLocalFileName(name) && !HoldsControlOrBidiCharacter(name);
}

std::optional<std::uint64_t> FreeBytes(const std::string& folder) {
  if (Seams().freeBytes) return Seams().freeBytes(folder);
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) {
    std::fprintf(stderr, "trelvo: free space of %s: %s\n", folder.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize, so their product
  // is bytes.
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool EnoughFreeSpace(std::uint64_t freeBytes, std::uint64_t size) {
  // Strictly above, with a 1024-byte margin: 2048 free bytes pass a 1023-byte file but not a
  // 1024-byte one.
  return freeBytes > size + 1024;
}

bool IsReadOnlyFile(const std::string& path, const struct stat& st) {
  // Read-only when no write bit is set at all, or when access() denies this user writing even
  // though some bit is set.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // The slash is kept: "a/b/c.txt" gives "a/b/", and "c.txt" gives "".
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string StagingFilePath() {
  const std::string& set = Seams().stagingPath;
  // The seam wins, then a non-empty TRELVO_STAGING_FILE, then Trelvo/Trelvo.TM1 under
  // XDG_CACHE_HOME, HOME/.cache or the temp folder.
  if (!set.empty()) return set;
  if (const char* env = std::getenv("TRELVO_STAGING_FILE"); env && *env) return env;
  std::filesystem::path base;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".cache";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return (base / "Trelvo" / "Trelvo.TM1").string();
}

}  // namespace trelvo
