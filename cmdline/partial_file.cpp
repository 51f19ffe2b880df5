#include "cmdline/partial_file.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trelvo {
namespace {

// The absolute path, so that a handler does not depend on the folder the
// program is in when the signal comes.
char gPath[PATH_MAX];
volatile sig_atomic_t gRegistered = 0;

}  // namespace

void RegisterPartialFile(const std::string& path) {
  gRegistered = 0;
  std::string full = path;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
      std::fprintf(stderr, "trelvo: getcwd: %s\n", std::strerror(errno));
      return;
    }
    full = std::string(cwd) + "/" + path;
  }
  if (full.size() >= sizeof gPath) return;
  std::memcpy(gPath, full.c_str(), full.size() + 1);
  gRegistered = 1;
}

void ForgetPartialFile() { gRegistered = 0; }

void RemovePartialFileNow() {
  if (!gRegistered) return;
  gRegistered = 0;
  // The program is ending on a signal: there is no one left to tell of a
  // failure, and a file already gone is what was wanted.
  (void)::unlink(gPath);
}

}  // namespace trelvo
