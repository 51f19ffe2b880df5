/*
 * Runs one queue item for the tests: a download through the engine's ftp_get into a truncated
 * local file, an upload through ftp_put from a local file, or a plain local copy. An upload asked
 * to resume first takes its starting offset from the server's SIZE reply, confirmed with REST. Io
 * carries the descriptor, the byte total and the stop and failure flags between operator() and the
 * Sink and Source callbacks that the engine calls. Each piece goes through Io::step, which pauses
 * and reports progress. Judge turns the flags and the engine result into a RunResult, and the
 * counters and the runs list are updated under mutex for tests reading from other threads.
 */
#include "file_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace trelvo::test {
namespace {

using queue::RunRequest;
using queue::RunResult;
using queue::RunStatus;

struct Io {
  int fd = -1;
  std::int64_t bytes = 0;
  const FileRunner* runner = nullptr;
  RunRequest* request = nullptr;
  bool stopped = false;
  bool failed = false;

  // Adds n before reporting, so progress always sees the running total, which on a resumed upload
  // starts at the offset. A false from progress latches stopped, and the callbacks then end the
  // transfer by returning 0.
  bool step(int n) {
    bytes += n;
    if (runner->pieceDelay.count() > 0) std::this_thread::sleep_for(runner->pieceDelay);
    if (!request->progress(bytes)) stopped = true;
    return !stopped;
  }
};

// A return of 0 ends the engine's get. A zero length returns 0 without touching the file, and a
// short write sets failed so that Judge reports it.
int Sink(void* context, char* buffer, int length) {
  auto* io = static_cast<Io*>(context);
  if (length == 0) return 0;
  if (write(io->fd, buffer, static_cast<std::size_t>(length)) != length) {
    io->failed = true;
    return 0;
  }
  return io->step(length) ? length : 0;
}

// Hands over at most runner->piece bytes even when the engine offers a larger buffer, so
// pieceDelay applies per piece. Returning 0 ends the upload, at end of file or once stopped.
int Source(void* context, char* buffer, int length) {
  auto* io = static_cast<Io*>(context);
  if (io->stopped) return 0;
  const std::size_t want = std::min(static_cast<std::size_t>(length), io->runner->piece);
  const ssize_t n = read(io->fd, buffer, want);
  if (n < 0) {
    io->failed = true;
    return 0;
  }
  if (n > 0) io->step(static_cast<int>(n));
  return static_cast<int>(n);
}

// Order of precedence: a stop wins over a local failure, and both win over the engine's result. A
// failure reports strerror of errno as left by the last system call.
RunResult Judge(const Io& io, FtpEngine& engine, int result) {
  if (io.stopped) return {RunStatus::kStopped, {}};
  if (io.failed) return {RunStatus::kFailed, std::strerror(errno)};
  if (result == 0) return {RunStatus::kDone, {}};
  if (IsConnectionLost(result)) return {RunStatus::kConnectionLost, "Connection lost"};
  return {RunStatus::kFailed, "Refused: " + engine.lastReply()};
}

}  // namespace

RunResult FileRunner::operator()(RunRequest& request) {
  const queue::QueueItem& item = request.item;
  Io io;
  io.runner = this;
  io.request = &request;
  std::int64_t offset = 0;
  RunResult result;
  {
    std::lock_guard lock(mutex);
    // mostAtOnce keeps the highest count of runs seen in progress at once.
    mostAtOnce = std::max(mostAtOnce, ++running);
  }
  if (item.direction == queue::Direction::kDownload) {
    // The engine holds a Binary download to the size SIZE announced, so a
    // download here always starts afresh.
    io.fd = open(item.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (io.fd < 0) {
      result = {RunStatus::kFailed, item.target + ": " + std::strerror(errno)};
    } else {
      FtpEngine& e = *request.source.engine;
      result = Judge(io, e, e.ftp_get(request.source.handle, item.source.c_str(), Sink, &io));
    }
  } else if (item.direction == queue::Direction::kUpload) {
    FtpEngine& e = *request.target.engine;
    const FtpHandle h = request.target.handle;
    char reply[256];
    // reply + 4 skips the three-digit reply code and the space after it. If SIZE fails, offset
    // stays 0, and a refused REST resets it to 0, so the whole file is sent.
    if (request.resume &&
        e.ftp_quote(h, ("SIZE " + item.target).c_str(), reply, sizeof reply) == 0) {
      offset = std::strtoll(reply + 4, nullptr, 10);
      if (e.ftp_quote(h, ("REST " + std::to_string(offset)).c_str(), reply, sizeof reply) != 0)
        offset = 0;
    }
    io.fd = open(item.source.c_str(), O_RDONLY | O_CLOEXEC);
    // io.bytes starts at the offset, so progress reports bytes of the whole file, not bytes of
    // this run.
    if (io.fd < 0 || lseek(io.fd, offset, SEEK_SET) != offset) {
      result = {RunStatus::kFailed, item.source + ": " + std::strerror(errno)};
    } else {
      io.bytes = offset;
      result = Judge(io, e, e.ftp_put(h, 0, item.target.c_str(), Source, &io));
    }
  } else {
    const int in = open(item.source.c_str(), O_RDONLY | O_CLOEXEC);
    io.fd = open(item.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    char buffer[4096];
    // n starts at -1 when either open failed, so the loop never runs and the result is kFailed;
    // Sink returning 0 ends the loop on a write failure or a stop.
    ssize_t n = in < 0 || io.fd < 0 ? -1 : 0;
    while (n >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
      if (Sink(&io, buffer, static_cast<int>(n)) == 0) break;
    result = n < 0 || io.failed ? RunResult{RunStatus::kFailed, std::strerror(errno)}
             : io.stopped       ? RunResult{RunStatus::kStopped, {}}
                                : RunResult{RunStatus::kDone, {}};
    if (in >= 0) close(in);
  }
  if (io.fd >= 0) close(io.fd);
  // The lock stays held until return; runs records each item's id, its resume flag and the offset
  // where the run began.
  std::lock_guard lock(mutex);
  --running;
  runs.push_back({item.id, request.resume, offset});
  return result;
}

}  // namespace trelvo::test
