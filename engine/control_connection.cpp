#include "engine/control_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/command_text.h"

namespace trelvo::vossik {

ControlConnection::~ControlConnection() {
  close(true);
  stopCapture();
}

bool ControlConnection::send(std::string_view line) {
  if (!handle_) return false;
  record(MaskedForTrace(line));
  std::string wire;
  wire.reserve(line.size());
  for (char c : line) {
    wire.push_back(c);
    if (static_cast<unsigned char>(c) == 0xFF) wire.push_back(c);
  }
  const int n = tnet_write(handle_, wire.data(), static_cast<int>(wire.size()));
  return n == static_cast<int>(wire.size());
}

bool ControlConnection::sendSynch() {
  if (!handle_) return false;
  static const char kInterrupt[] = {'\xFF', '\xF4'};
  static const char kDataMark[] = {'\xFF', '\xF2'};
  return tnet_write(handle_, kInterrupt, 2) == 2 && tnet_oob_write(handle_, kDataMark, 2) == 2;
}

ControlConnection::ReadState ControlConnection::readAvailable(
    std::chrono::steady_clock::time_point until) {
  if (!handle_) return ReadState::kClosed;
  char buffer[4096];
  for (;;) {
    if (replies_.overflowed()) return ReadState::kFlooded;
    const int n = tnet_read(handle_, buffer, sizeof buffer);
    if (n < 0) return ReadState::kClosed;
    if (n == 0) {
      // 0 is "nothing waiting" but also "only telnet commands arrived":
      // ask once more whether bytes are still there.
      if (tnet_status(handle_, 0) > 0 && std::chrono::steady_clock::now() < until) continue;
      return ReadState::kOpen;
    }
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    record(text);
    replies_.feed(text);
    if (std::chrono::steady_clock::now() >= until) return ReadState::kOpen;
  }
}

void ControlConnection::discardPending() {
  // Late replies are a few lines at most; a flood is bounded by the limit
  // and found by the next read.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  if (readAvailable(until) == ReadState::kOpen) replies_.clear();
}

void ControlConnection::note(std::string_view text) {
  if (trace_) trace_(traceContext_, text.data(), static_cast<int>(text.size()));
  // Kept for a trace set later; a session that never sets one keeps only
  // the first few notes (those of its opening are what matter).
  else if (untraced_.size() < 4096)
    untraced_ += text;
}

void ControlConnection::setTrace(FtpTraceCallback cb, void* context) {
  trace_ = cb;
  traceContext_ = context;
  if (!trace_ || untraced_.empty()) return;
  trace_(traceContext_, untraced_.data(), static_cast<int>(untraced_.size()));
  untraced_.clear();
}

void ControlConnection::close(bool reset) {
  if (!handle_) return;
  const tnet_handle h = handle_;
  handle_ = 0;
  // Closing a valid handle cannot fail; -1 would only mean it was already gone.
  if (reset)
    tnet_abort(h);
  else
    tnet_close(h);
}

int ControlConnection::startCapture(const char* path) {
  stopCapture();
  // Not O_TRUNC: a file that is refused below must keep its contents. No
  // symlink is followed, and a FIFO without a reader fails at once instead
  // of blocking the session.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return errno;
  const auto fail = [fd](int error) {
    ::close(fd);
    return error;
  };
  struct stat st {};
  if (fstat(fd, &st) < 0) return fail(errno);
  // The dialogue holds user names and server replies: only a regular file
  // of this user, made owner-only also when it existed with a wider mode.
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if (st.st_uid != geteuid()) return fail(EPERM);
  if (fchmod(fd, 0600) < 0 || ftruncate(fd, 0) < 0) return fail(errno);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return fail(errno);
  captureFd_ = fd;
  return 0;
}

int ControlConnection::stopCapture() {
  if (captureFd_ < 0) return 0;
  const int fd = captureFd_;
  captureFd_ = -1;
  return ::close(fd) < 0 ? errno : 0;
}

void ControlConnection::record(std::string_view text) {
  if (trace_) trace_(traceContext_, text.data(), static_cast<int>(text.size()));
  if (captureFd_ < 0) return;
  while (!text.empty()) {
    const ssize_t n = ::write(captureFd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A capture that cannot be written (disk full) ends rather than
      // stalling every command; the trace says why the file is short.
      const int error = n < 0 ? errno : ENOSPC;
      stopCapture();
      note("Capture stopped: the capture file could not be written: " +
           std::string(std::strerror(error)) + "\r\n");
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace trelvo::vossik
