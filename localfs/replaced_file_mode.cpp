#include "localfs/replaced_file_mode.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace trelvo {

namespace {

// The process's umask. The kernel reports it in /proc/self/status; setting
// it to read it back would leave it 0 for a moment, in which a folder
// another thread (a queue's worker) makes would be open to everyone. Only
// where /proc does not say is it read that way, and only once.
mode_t ProcessUmask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &value) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(value & 0777);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

mode_t ReplacedFileMode(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  // Nothing in the program changes its umask after start.
  static const mode_t mask = ProcessUmask();
  return 0666 & ~mask;
}

}  // namespace trelvo
