#include "localfs/replaced_file_mode.h"

#include <sys/stat.h>

namespace trelvo {

mode_t ReplacedFileMode(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace trelvo
