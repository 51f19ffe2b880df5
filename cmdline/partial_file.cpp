#include "cmdline/partial_file.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trelvo {
namespace {

// The absolute path, so that a handler does not depend on the folder the
// program is in when the signal comes.
char gPath[PATH_MAX];
volatile sig_atomic_t gRegistered = 0;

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

}  // namespace

int CreatePartialFile(std::string& name) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&ending, signal);
  // Only fails for a bad argument; the file is still made, just unguarded.
  if (::pthread_sigmask(SIG_BLOCK, &ending, &before) != 0) {
    std::fputs("trelvo: cannot hold signals while making the part file\n", stderr);
  }
  int fd = ::mkstemp(name.data());
  int made = errno;
  if (fd >= 0) RegisterPartialFile(name);
  if (::pthread_sigmask(SIG_SETMASK, &before, nullptr) != 0) {
    std::fputs("trelvo: cannot release the held signals\n", stderr);
  }
  errno = made;
  return fd;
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
