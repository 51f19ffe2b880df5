#include "cmdline/partial_file.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trelvo {
namespace {

// Absolute paths, so that a handler does not depend on the folder the
// program is in when the signal comes.
char gPath[PATH_MAX];
char gInfoPath[PATH_MAX];
volatile sig_atomic_t gRegistered = 0;
volatile sig_atomic_t gResumable = 0;

bool Absolute(const std::string& path, char (&out)[PATH_MAX]) {
  std::string full = path;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
      std::fprintf(stderr, "trelvo: getcwd: %s\n", std::strerror(errno));
      return false;
    }
    full = std::string(cwd) + "/" + path;
  }
  if (full.size() >= sizeof out) return false;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

}  // namespace

void WatchPartialFile(const std::string& path, const std::string& infoPath, bool resumable) {
  gRegistered = 0;
  if (!Absolute(path, gPath) || !Absolute(infoPath, gInfoPath)) return;
  gResumable = resumable ? 1 : 0;
  gRegistered = 1;
}

void ForgetPartialFile() { gRegistered = 0; }

void RemovePartialFileNow() {
  if (!gRegistered) return;
  gRegistered = 0;
  struct stat st {};
  if (gResumable && ::lstat(gPath, &st) == 0 && st.st_size > 0) return;
  // The program is ending on a signal: there is no one left to tell of a
  // failure, and a file already gone is what was wanted.
  (void)::unlink(gPath);
  (void)::unlink(gInfoPath);
}

}  // namespace trelvo
