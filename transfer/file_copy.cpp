/*
 * Copies one file each way over an engine handle, with restart. A download writes a partial file
 * beside the target plus a record of the remote size and time; a later download resumes only when
 * that record matches what the server reports now and the partial is shorter, and the partial
 * replaces the target only on a good end. An upload reads the local file, from a resume offset
 * where one is given. Both pass engine callbacks a state struct that carries the stop request, a
 * local errno and the bytes moved, and these are ranked into a CopyResult.
 */
#include "transfer/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "localfs/beside_file.h"
#include "localfs/file_io.h"

namespace trelvo {

namespace {

// A server that was not asked FEAT (or whose answer is not known) is tried;
// one that answered is held to what it listed.
bool MayAsk(const ServerFeatures& f, bool offered) { return !f.asked || offered; }

void RemoveIfThere(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "trelvo: removing %s: %s\n", path.c_str(), std::strerror(errno));
}

void CloseReporting(int fd, const std::string& path) {
  if (::close(fd) != 0)
    std::fprintf(stderr, "trelvo: closing %s: %s\n", path.c_str(), std::strerror(errno));
}

// The record of a partial download: "size N modify T" (T "-" when the
// server told no time).
std::string InfoText(const RemoteFacts& facts) {
  // *facts.size must be set; both callers reach here only with a size. Size 1000 and no time give
  // "size 1000 modify -\n".
  std::string text = "size " + std::to_string(*facts.size) + " modify ";
  text += facts.modified ? std::to_string(*facts.modified) : std::string("-");
  return text + "\n";
}

bool WriteInfo(const std::string& target, const RemoteFacts& facts) {
  const std::string path = PartialInfoPath(target);
  const int fd = CreateOwnerOnly(path, O_TRUNC);
  if (fd < 0) return false;
  const std::string text = InfoText(facts);
  const bool ok = WriteAll(fd, text.data(), text.size());
  // A record not written and closed whole is removed, so a half record is never compared later.
  if (::close(fd) != 0 || !ok) {
    std::fprintf(stderr, "trelvo: writing %s: %s\n", path.c_str(), std::strerror(errno));
    RemoveIfThere(path);
    return false;
  }
  return true;
}

std::optional<std::string> ReadInfo(const std::string& target) {
  const std::string path = PartialInfoPath(target);
  // O_NOFOLLOW refuses a symbolic link in the record's place; up to 128 bytes are read in one
  // ReadSome call.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char buffer[128];
  const long n = ReadSome(fd, buffer, sizeof buffer);
  CloseReporting(fd, path);
  if (n <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

struct DownloadSinkState {
  int fd = -1;
  CopyProgress& progress;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t moved = 0;
  int localError = 0;
  bool stopped = false;
};

int DownloadSink(void* context, char* buffer, int length) {
  auto& s = *static_cast<DownloadSinkState*>(context);
  // On a stop request or a failed write it returns 0 instead of length and records why; done
  // counts from the resume offset for progress, moved only this call's bytes.
  if (length <= 0) return 0;
  if (s.progress.stopNow()) {
    s.stopped = true;
    return 0;
  }
  if (!WriteAll(s.fd, buffer, static_cast<std::size_t>(length))) {
    s.localError = errno;
    return 0;
  }
  s.done += static_cast<std::uint64_t>(length);
  s.moved += static_cast<std::uint64_t>(length);
  s.progress.moved(s.done, s.total);
  return length;
}

struct UploadSourceState {
  int fd = -1;
  CopyProgress& progress;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t moved = 0;
  int localError = 0;
  bool stopped = false;
  bool dataStarted = false;
};

int UploadSource(void* context, char* buffer, int length) {
  auto& s = *static_cast<UploadSourceState*>(context);
  // Set on the first request for data, even one that ends in a stop.
  s.dataStarted = true;
  if (s.progress.stopNow()) {
    s.stopped = true;
    return 0;
  }
  const long n = ReadSome(s.fd, buffer, static_cast<std::size_t>(length > 0 ? length : 0));
  if (n < 0) {
    // Ending the data here would store a short file as if it were whole.
    s.localError = errno;
    return 0;
  }
  s.done += static_cast<std::uint64_t>(n);
  s.moved += static_cast<std::uint64_t>(n);
  if (n > 0) s.progress.moved(s.done, s.total);
  return static_cast<int>(n);
}

struct CountingSink {
  std::uint64_t count = 0;
};

int CountBytes(void* context, char*, int length) {
  auto& s = *static_cast<CountingSink*>(context);
  if (length <= 0) return 0;
  s.count += static_cast<std::uint64_t>(length);
  // Only a first delivery of exactly one byte is taken; any further byte lifts count above 1 and
  // is refused, so count == 1 means one byte in all.
  return s.count > 1 ? 0 : length;
}

// With CopyOptions::recordLate, the files from this size on still have
// their partial's record written before their data.
constexpr std::uint64_t kRecordFirstFrom = std::uint64_t{1} << 20;

// The data of `name` from `offset` on; held to the size the server told
// where there is one (Binary), so the engine need not ask it again.
int Fetch(FtpEngine& engine, FtpHandle h, const std::string& name, std::uint64_t offset,
          const RemoteFacts& facts, int type, DownloadSinkState& state) {
  if (facts.size && type == kTypeBinary)
    return engine.ftp_get_sized(h, name.c_str(), offset, *facts.size, &DownloadSink, &state);
  return engine.ftp_get_at(h, name.c_str(), offset, &DownloadSink, &state);
}

CopyEnd EndOf(int engineResult) {
  if (engineResult == 0) return CopyEnd::kDone;
  return IsConnectionLost(engineResult) ? CopyEnd::kConnectionLost : CopyEnd::kServerFailed;
}

}  // namespace

RemoteFacts AskRemoteFacts(FtpEngine& engine, FtpHandle h, const std::string& remoteName,
                           int type) {
  RemoteFacts facts;
  engine.ftp_set_type(h, type);
  const ServerFeatures f = engine.ftp_features(h);
  std::uint64_t size = 0;
  // Each fact stays empty when the server's FEAT answer lacks it or the query fails.
  if (MayAsk(f, f.size) && engine.ftp_size(h, remoteName.c_str(), size) == 0) facts.size = size;
  std::int64_t modified = 0;
  if (MayAsk(f, f.mdtm) && engine.ftp_modtime(h, remoteName.c_str(), modified) == 0)
    facts.modified = modified;
  return facts;
}

std::string PartialPath(const std::string& target) { return target + ".trelvo-part"; }
std::string PartialInfoPath(const std::string& target) { return target + ".trelvo-part.info"; }

// Remote 1000 bytes, matching record, partial of 400 gives 400; an empty, non-regular or 1000-byte
// partial, or a record differing in size or time, gives nothing.
std::optional<std::uint64_t> ResumableBytes(const std::string& target, const RemoteFacts& now) {
  if (!now.size) return std::nullopt;
  struct stat st {};
  if (::lstat(PartialPath(target).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
    return std::nullopt;
  const auto info = ReadInfo(target);
  if (!info || *info != InfoText(now)) return std::nullopt;
  const auto have = static_cast<std::uint64_t>(st.st_size);
  if (have >= *now.size) return std::nullopt;
  return have;
}

void DropPartial(const std::string& target) {
  RemoveIfThere(PartialPath(target));
  RemoveIfThere(PartialInfoPath(target));
}

bool ServerTakesLargeOffsets(FtpEngine& engine, FtpHandle h, const std::string& remoteName,
                             std::uint64_t remoteSize) {
  // An empty file is never tested; otherwise reading from remoteSize - 1 must yield exactly one
  // byte.
  if (remoteSize == 0) return false;
  CountingSink sink;
  engine.ftp_get_at(h, remoteName.c_str(), remoteSize - 1, &CountBytes, &sink);
  return sink.count == 1;
}

CopyResult DownloadFile(FtpEngine& engine, FtpHandle h, const DownloadRequest& request,
                        const CopyOptions& options, CopyProgress& progress) {
  CopyResult result;
  const std::string partial = PartialPath(request.target);
  const std::uint64_t total = request.facts.size.value_or(request.listedSize);

  std::uint64_t offset = 0;
  // Only binary transfers resume; any other type starts at 0.
  if (request.resume && options.type == kTypeBinary) {
    offset = ResumableBytes(request.target, request.facts).value_or(0);
    // offset above 0 means ResumableBytes found a size, so the dereference holds.
    if (offset > kLargeOffset &&
        !ServerTakesLargeOffsets(engine, h, request.remoteName, *request.facts.size)) {
      result.startedOver =
          "The server cannot restart past 4 GiB: " + request.remoteName + " is copied again";
      offset = 0;
    }
  }
  int fd = -1;
  if (offset > 0) {
    fd = ::open(partial.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    // A partial that cannot be opened for appending gives up the resume; a new one is made below.
    if (fd < 0) offset = 0;
  }
  // A record may stand beside the target: the one being resumed, or one
  // left with a partial that is dropped now.
  bool recorded = offset > 0;
  if (fd < 0) {
    fd = CreateOwnerOnly(partial, O_EXCL);
    // A leftover partial blocks O_EXCL; it and its record are dropped and the create is tried once
    // more.
    if (fd < 0 && errno == EEXIST) {
      DropPartial(request.target);
      fd = CreateOwnerOnly(partial, O_EXCL);
    }
    if (fd < 0) {
      result.end = CopyEnd::kLocalFailed;
      result.localStep = LocalStep::kCreate;
      result.localError = errno;
      return result;
    }
  }
  // Only a file whose size the server told can be known again next time.
  bool resumable = request.facts.size.has_value() && options.type == kTypeBinary;
  // With recordLate, files below kRecordFirstFrom get their record only if they end unfinished.
  if (resumable && !recorded && (!options.recordLate || *request.facts.size >= kRecordFirstFrom))
    resumable = recorded = WriteInfo(request.target, request.facts);

  DownloadSinkState state{fd, progress, offset, total};
  engine.ftp_set_type(h, options.type);
  int got = Fetch(engine, h, request.remoteName, offset, request.facts, options.type, state);
  // A restart refusal: no byte came, the connection holds, and neither a stop nor a local error
  // ended it.
  if (got != 0 && offset > 0 && state.moved == 0 && !IsConnectionLost(got) && !state.stopped &&
      state.localError == 0) {
    // The server refused the restart: the file goes again from its start.
    result.startedOver = "The server refused to resume " + request.remoteName +
                         ": it is copied again from its start";
    // The appended partial is emptied first; if that fails, the partial and its record go.
    if (::ftruncate(fd, 0) != 0) {
      result.end = CopyEnd::kLocalFailed;
      result.localError = errno;
      CloseReporting(fd, partial);
      DropPartial(request.target);
      return result;
    }
    offset = 0;
    state.done = 0;
    got = Fetch(engine, h, request.remoteName, 0, request.facts, options.type, state);
  }
  result.resumedAt = offset;
  result.moved = state.moved;
  result.engineResult = got;
  // A local error outranks a stop, and both outrank the engine's result.
  if (state.localError != 0) {
    result.end = CopyEnd::kLocalFailed;
    result.localError = state.localError;
  } else if (state.stopped) {
    result.end = CopyEnd::kStopped;
  } else {
    result.end = EndOf(got);
  }

  if (result.ok()) {
    // If the partial cannot replace the target, nothing is kept for a later resume.
    if (!ReplaceWithBeside(fd, partial, request.target)) {
      result.end = CopyEnd::kLocalFailed;
      result.localStep = LocalStep::kReplace;
      result.localError = errno;
      DropPartial(request.target);
      return result;
    }
    if (recorded) RemoveIfThere(PartialInfoPath(request.target));
    if (options.keepTimes && request.facts.modified &&
        !SetFileTime(request.target, *request.facts.modified))
      std::fprintf(stderr, "trelvo: setting the time of %s: %s\n", request.target.c_str(),
                   std::strerror(errno));
    return result;
  }
  CloseReporting(fd, partial);
  // A failed copy keeps its partial only when binary with a known size, bytes on disk (resumed
  // ones count), no local failure, and a record written before or now.
  const bool keep = resumable && result.end != CopyEnd::kLocalFailed && state.done > 0 &&
                    (recorded || WriteInfo(request.target, request.facts));
  if (keep) {
    result.partialKept = true;
  } else {
    DropPartial(request.target);
  }
  return result;
}

CopyResult UploadFile(FtpEngine& engine, FtpHandle h, const UploadRequest& request,
                      const CopyOptions& options, CopyProgress& progress) {
  CopyResult result;
  const int fd = ::open(request.localPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.end = CopyEnd::kLocalFailed;
    result.localStep = LocalStep::kCreate;
    // A directory or other non-regular file is reported as EISDIR.
    result.localError = fd < 0 ? errno : EISDIR;
    if (fd >= 0) CloseReporting(fd, request.localPath);
    return result;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t offset = request.resumeFrom;
  // A resume point past the local file's end, or a non-binary type, starts over at 0.
  if (offset > size || options.type != kTypeBinary) offset = 0;
  // offset stands in the size's place, so the check reads the remote byte just before the resume
  // point.
  if (offset > kLargeOffset && !ServerTakesLargeOffsets(engine, h, request.remoteName, offset)) {
    result.startedOver =
        "The server cannot restart past 4 GiB: " + request.remoteName + " is sent again";
    offset = 0;
  }
  if (offset > 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    result.end = CopyEnd::kLocalFailed;
    result.localError = errno;
    CloseReporting(fd, request.localPath);
    return result;
  }
  UploadSourceState state{fd, progress, offset, size};
  engine.ftp_set_type(h, options.type);
  const ServerFeatures f = engine.ftp_features(h);
  int put;
  if (offset == 0) {
    put = engine.ftp_put(h, 0, request.remoteName.c_str(), &UploadSource, &state);
  } else {
    put = engine.ftp_put_at(h, request.remoteName.c_str(), offset, !f.restStream, &UploadSource,
                            &state);
  }
  CloseReporting(fd, request.localPath);
  result.resumedAt = offset;
  result.moved = state.moved;
  result.engineResult = put;
  result.dataStarted = state.dataStarted;
  if (state.localError != 0) {
    result.end = CopyEnd::kLocalFailed;
    result.localError = state.localError;
  } else if (state.stopped) {
    result.end = CopyEnd::kStopped;
  } else {
    result.end = EndOf(put);
  }
  // Tried only after a good end, and only when FEAT listed mfmt or was not asked.
  if (result.ok() && options.keepTimes && MayAsk(f, f.mfmt)) {
    // The server's file takes the local time where it can; where it cannot,
    // the copy itself still succeeded.
    engine.ftp_set_modtime(h, request.remoteName.c_str(), static_cast<std::int64_t>(st.st_mtime));
  }
  return result;
}

}  // namespace trelvo
