// A small tmpfs mounted for one test (a full disk, a read-only folder).
// Mounting needs root; ok() is false where it is not allowed.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace trelvo::test {

class TmpfsMount {
 public:
  TmpfsMount(const std::string& path, const std::string& options, unsigned long flags = 0)
      : path_(path) {
    ok_ = ::mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) == 0;
    if (!ok_) error_ = std::strerror(errno);
  }
  ~TmpfsMount() {
    if (ok_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace trelvo::test
