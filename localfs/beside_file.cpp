/*
 * Writes new content under a temporary name beside the target, then renames it over the target.
 */
#include "localfs/beside_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "localfs/replaced_file_mode.h"

namespace trelvo {

int CreateBeside(const std::string& target, std::string& besidePath) {
  const std::size_t slash = target.rfind('/');
  besidePath = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
               ".trelvo-part-XXXXXX";
  // mkostemp fills in the Xs in place, so besidePath ends up holding the real name; staying in the
  // target's directory keeps the later rename on one file system.
  const int fd = ::mkostemp(besidePath.data(), O_CLOEXEC);
  if (fd < 0) besidePath.clear();
  return fd;
}

bool ReplaceWithBeside(int fd, const std::string& besidePath, const std::string& target) {
  // The mode is read before the rename, while the old file still stands.
  bool ok = ::fchmod(fd, ReplacedFileMode(target)) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(besidePath.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  // errno reports the first step that failed.
  errno = saved;
  return ok;
}

}  // namespace trelvo
