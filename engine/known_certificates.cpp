#include "engine/known_certificates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "localfs/file_io.h"

namespace trelvo::vossik {

namespace {

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

std::optional<std::string> FindKnownFingerprint(std::istream& in, const std::string& host,
                                                int port) {
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string h, fingerprint;
    int p = 0;
    if (fields >> h >> p >> fingerprint && h == host && p == port) return fingerprint;
  }
  return std::nullopt;
}

std::optional<std::string> KnownCertificates::find(const std::string& host, int port) const {
  std::ifstream in(path_);
  return FindKnownFingerprint(in, host, port);
}

int KnownCertificates::remember(const std::string& host, int port,
                                const std::string& fingerprint) const {
  // A host name with blanks or line ends would break the file's lines.
  if (host.empty() || host.find_first_of(" \t\r\n") != std::string::npos) return EINVAL;
  std::string kept;
  {
    std::ifstream in(path_);
    // A store that is there but cannot be read must not be replaced by one
    // that holds only the new entry: every other one would be lost.
    if (!in.is_open()) {
      const int error = errno ? errno : EIO;
      if (::access(path_.c_str(), F_OK) == 0) return error;
    }
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string h;
      int p = 0;
      if (fields >> h >> p && h == host && p == port) continue;
      kept += line + "\n";
    }
    if (in.bad()) return EIO;
  }
  kept += host + " " + std::to_string(port) + " " + fingerprint + "\n";
  const std::size_t slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::error_code error;
    std::filesystem::create_directories(path_.substr(0, slash), error);
    if (error) return error.value();
  }
  // Written beside and renamed over: a crash leaves the old file or the new.
  // The name is this write's own: Trelvo and trelvo-cli share the file, and
  // one must not write into the other's half-made copy.
  std::string temp = path_ + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  if (fchmod(fd, 0600) < 0 || !WriteAll(fd, kept.data(), kept.size()) || fsync(fd) < 0) {
    const int error = errno ? errno : EIO;
    ::close(fd);
    ::unlink(temp.c_str());
    return error;
  }
  if (::close(fd) < 0 || ::rename(temp.c_str(), path_.c_str()) < 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return error;
  }
  return 0;
}

std::string KnownCertificatesPath() {
  const char* config = NonEmptyEnv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/Kalvenor/known_certificates";
  if (const char* home = NonEmptyEnv("HOME"))
    return std::string(home) + "/.config/Kalvenor/known_certificates";
  return {};
}

}  // namespace trelvo::vossik
