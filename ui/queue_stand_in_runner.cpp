/*
 * Runs one queued item by connecting read and write callbacks to a local file descriptor. Sink and
 * Source move bytes between that descriptor and the engine's ftp_get and ftp_put buffers, add them
 * to the shared Io, and report the total through the request's progress callback, which can stop
 * the transfer. Judge then turns the Io's flags and the engine's return code into a RunResult.
 * Downloads and local copies are written through WriteTarget's .part file, while uploads read the
 * source directly and may resume at the size the server reports.
 */
#include "ui/queue_stand_in_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace trelvo::ui {
namespace {

using queue::Direction;
using queue::RunRequest;
using queue::RunResult;
using queue::RunStatus;

// Per-run state shared by the copy callbacks and Judge; one instance lives on RunQueueItem's stack
// for the whole item, and fd holds whichever local file the current direction reads or writes.
struct Io {
  int fd = -1;
  // Running total handed to progress; an upload starts it at the resume offset, so progress
  // reports the file position rather than the bytes sent in this run.
  std::int64_t bytes = 0;
  RunRequest* request = nullptr;
  // Set once progress returns false; from then on the callbacks return 0 and Judge reports
  // kStopped.
  bool stopped = false;
  int error = 0;  // errno of a failed read or write
};

// Write callback for ftp_get and the local copy: returns length to continue or 0 to end the
// transfer. A short write is retried until the whole buffer is written and EINTR restarts it, so
// bytes only ever grows by complete buffers; any other errno is kept in io->error.
int Sink(void* context, char* buffer, int length) {
  auto* io = static_cast<Io*>(context);
  // An empty or negative chunk returns 0 without touching the file or calling progress.
  if (length <= 0) return 0;
  for (int done = 0; done < length;) {
    const ssize_t n = write(io->fd, buffer + done, static_cast<std::size_t>(length - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      io->error = errno;
      return 0;
    }
    done += static_cast<int>(n);
  }
  io->bytes += length;
  // Progress is asked after every buffer; once it declines, stopped stays set, so this call and
  // every later one return 0.
  if (!io->request->progress(io->bytes)) io->stopped = true;
  return io->stopped ? 0 : length;
}

// Read callback for ftp_put: returns the bytes read, or 0 at end of file, on a read error, or once
// stopped.
int Source(void* context, char* buffer, int length) {
  auto* io = static_cast<Io*>(context);
  if (io->stopped) return 0;
  ssize_t n;
  do n = read(io->fd, buffer, static_cast<std::size_t>(length));
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    io->error = errno;
    return 0;
  }
  io->bytes += n;
  // A zero-byte read at end of file does not call progress, so the last non-empty read is the one
  // that reports the final total.
  if (n > 0 && !io->request->progress(io->bytes)) io->stopped = true;
  return static_cast<int>(n);
}

// Checks in order: a stop, then a local I/O error, then the engine's code, where 0 means done. A
// null engine, as for a local copy, gives the reason "Failed" for any other nonzero code.
RunResult Judge(const Io& io, const FtpEngine* engine, int result) {
  if (io.stopped) return {RunStatus::kStopped, {}};
  if (io.error != 0) return {RunStatus::kFailed, std::strerror(io.error)};
  if (result == 0) return {RunStatus::kDone, {}};
  if (IsConnectionLost(result)) return {RunStatus::kConnectionLost, "Connection lost"};
  return {RunStatus::kFailed, engine ? engine->lastReply() : std::string("Failed")};
}

// Writes the target through a private file beside it, renamed over it when
// the copy is complete, so a cut-off copy never leaves half a file under
// the target's name.
RunResult WriteTarget(RunRequest& request, Io& io, const std::function<int(Io&)>& copy,
                      const FtpEngine* engine) {
  const std::string& target = request.item.target;
  const std::string part = target + ".part";
  // O_TRUNC means a .part left over from an earlier run is overwritten rather than appended to,
  // and 0600 keeps it private to the user.
  io.fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (io.fd < 0) return {RunStatus::kFailed, target + ": " + std::strerror(errno)};
  RunResult result = Judge(io, engine, copy(io));
  // A close error only replaces a successful result; an earlier failure keeps its own reason.
  if (close(io.fd) != 0 && result.status == RunStatus::kDone)
    result = {RunStatus::kFailed, target + ": " + std::strerror(errno)};
  // Only a complete success is renamed over the target, so the target is replaced in a single
  // step.
  if (result.status == RunStatus::kDone && std::rename(part.c_str(), target.c_str()) != 0)
    result = {RunStatus::kFailed, target + ": " + std::strerror(errno)};
  // A failure or stop deletes the .part. ENOENT is ignored, and any other unlink error is appended
  // to the reason instead of replacing it.
  if (result.status != RunStatus::kDone && unlink(part.c_str()) != 0 && errno != ENOENT)
    result.reason += "; " + part + ": " + std::strerror(errno);
  return result;
}

// When resuming, SIZE gives the remote length and REST asks the server to continue from it; the
// local file is then seeked to the same offset before ftp_put starts.
RunResult Upload(RunRequest& request, Io& io) {
  FtpEngine& e = *request.target.engine;
  const FtpHandle h = request.target.handle;
  const std::string& target = request.item.target;
  std::int64_t offset = 0;
  char reply[512];
  if (request.resume && e.ftp_quote(h, ("SIZE " + target).c_str(), reply, sizeof reply) == 0) {
    // reply + 4 skips the three-digit reply code and its space; for example, "213 1048576" gives
    // an offset of 1048576.
    offset = std::strtoll(reply + 4, nullptr, 10);
    // If REST is refused, the upload starts from byte 0 rather than at an offset the server did
    // not accept.
    if (e.ftp_quote(h, ("REST " + std::to_string(offset)).c_str(), reply, sizeof reply) != 0)
      offset = 0;
  }
  io.fd = open(request.item.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (io.fd < 0 || lseek(io.fd, offset, SEEK_SET) != offset) {
    // The message is built before close so that errno still describes the failed open or lseek.
    const RunResult failed{RunStatus::kFailed, request.item.source + ": " + std::strerror(errno)};
    if (io.fd >= 0) close(io.fd);
    return failed;
  }
  // bytes starts at the offset, so the progress it reports is the position in the whole file.
  io.bytes = offset;
  RunResult result = Judge(io, &e, e.ftp_put(h, 0, target.c_str(), Source, &io));
  close(io.fd);
  return result;
}

}  // namespace

// Dispatches on the item's direction; the single Io ties every callback's progress and stop to
// this request.
RunResult RunQueueItem(RunRequest& request) {
  Io io;
  io.request = &request;
  switch (request.item.direction) {
    case Direction::kDownload: {
      FtpEngine& e = *request.source.engine;
      return WriteTarget(
          request, io,
          [&](Io& sink) {
            // A download writes the remote file straight into the .part through Sink.
            return e.ftp_get(request.source.handle, request.item.source.c_str(), Sink, &sink);
          },
          &e);
    }
    case Direction::kUpload:
      return Upload(request, io);
    case Direction::kLocalCopy:
      return WriteTarget(
          request, io,
          [&](Io& sink) {
            const int in = open(request.item.source.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0) {
              sink.error = errno;
              // The open error is stored in sink.error, which Judge checks before the return code,
              // so its text becomes the reason.
              return -1;
            }
            // A local copy reads 64 KiB at a time and feeds each chunk through Sink, so it shares
            // the download's write, progress and stop handling.
            char buffer[65536];
            ssize_t n;
            while ((n = read(in, buffer, sizeof buffer)) > 0)
              if (Sink(&sink, buffer, static_cast<int>(n)) == 0) break;
            if (n < 0) sink.error = errno;
            close(in);
            // Any failure has already been recorded in sink.error or sink.stopped, both of which
            // Judge checks before this 0.
            return 0;
          },
          nullptr);
    // Server-to-server items leave the switch and get the refusal below.
    case Direction::kServerToServer:
      break;
  }
  return {RunStatus::kFailed, "Copies between two servers are not queued yet"};
}

}  // namespace trelvo::ui
