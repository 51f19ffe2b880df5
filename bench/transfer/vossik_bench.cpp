// Moves one file through the engine and prints the bytes and seconds:
//   vossik_bench [--tls CAFILE] get|put HOST PORT USER PASSWORD REMOTE LOCAL
// get writes the remote file to LOCAL (/dev/null to measure the network
// side alone); put stores LOCAL under the name REMOTE. Binary type.
// --tls: explicit TLS (AUTH TLS), the server's certificate verified with
// the CA certificates in CAFILE.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/vossik_engine.h"

namespace {

struct LocalFile {
  int fd = -1;
  long long bytes = 0;
  bool failed = false;
};

int Sink(void* context, char* buffer, int length) {
  auto* f = static_cast<LocalFile*>(context);
  if (length == 0) return 0;
  for (int done = 0; done < length;) {
    const ssize_t n = write(f->fd, buffer + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f->failed = true;
      return 0;
    }
    done += static_cast<int>(n);
  }
  f->bytes += length;
  return length;
}

int Source(void* context, char* buffer, int length) {
  auto* f = static_cast<LocalFile*>(context);
  for (;;) {
    const ssize_t n = read(f->fd, buffer, static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f->failed = true;
      return 0;
    }
    f->bytes += n;
    return static_cast<int>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  trelvo::VossikEngine engine;
  if (argc == 10 && std::strcmp(argv[1], "--tls") == 0) {
    engine.setTlsMode(trelvo::TlsMode::kExplicit);
    engine.setCaFile(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s [--tls CAFILE] get|put HOST PORT USER PASSWORD REMOTE LOCAL\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const bool get = mode == "get";
  LocalFile file;
  file.fd = get ? open(argv[7], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                : open(argv[7], O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[7], std::strerror(errno));
    return 1;
  }
  const trelvo::FtpHandle h = engine.ftp_open(0, argv[2], std::atoi(argv[3]));
  if (!trelvo::IsValidHandle(h)) {
    std::fprintf(stderr, "cannot connect to %s:%s\n%s", argv[2], argv[3],
                 engine.lastOpenNotes().c_str());
    return 1;
  }
  int result = engine.ftp_login(h, argv[4], argv[5]);
  if (result == 0) result = engine.ftp_set_type(h, trelvo::kTypeBinary);
  const auto start = std::chrono::steady_clock::now();
  if (result == 0)
    result = get ? engine.ftp_get(h, argv[6], Sink, &file)
                 : engine.ftp_put(h, 0, argv[6], Source, &file);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  engine.ftp_close(h);
  if (close(file.fd) < 0) file.failed = true;
  if (result != 0 || file.failed) {
    std::fprintf(stderr, "%s failed: %d\n", mode.c_str(), result);
    return 1;
  }
  std::printf("%lld %.6f\n", file.bytes, seconds);
  return 0;
}
