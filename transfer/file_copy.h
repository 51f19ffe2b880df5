// One file between this machine and a server, on any connection: the
// engine, the session, the names, the options and where progress goes are
// all given; nothing of the program's state is read. The window's transfer
// loops, the "ftp>" interpreter and transfer workers with connections of
// their own run their files through here.
//
// Downloads are written to a partial file beside the target, TARGET plus
// ".trelvo-part", the owner's alone, renamed over the target once whole (it
// takes the mode of the file it replaces). Beside it, TARGET plus
// ".trelvo-part.info" records the server's size and modification time of the
// file the partial belongs to (written before the data, or with
// CopyOptions::recordLate only once a download of less than 1 MiB stops
// early). A download that stops early
// (Abort, a lost connection, data cut short) keeps both when at least one
// byte came and the server told its size, so that the next download of the
// same file can resume it, as long as that size and time are still what the
// server says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine_interface/ftp_engine.h"

namespace trelvo {

// Where a running copy reports and asks.
class CopyProgress {
 public:
  virtual ~CopyProgress() = default;
  // `done` bytes of the file are in place, of `total` (0: not known);
  // `done` counts from the file's start, a resumed part included.
  virtual void moved(std::uint64_t done, std::uint64_t total) = 0;
  // True when the copy must stop now.
  virtual bool stopNow() = 0;
};

struct CopyOptions {
  int type = kTypeBinary;
  // After a download the local file takes the server's modification time;
  // after an upload the server's file takes the local one (MFMT).
  bool keepTimes = true;
  // The partial's record of a file under 1 MiB is written only when its
  // download stops early, not before its data: for copies of many small
  // files, where a process killed outright fetches such a file again rather
  // than resuming it.
  bool recordLate = false;
};

// What the server says of a file: its size (SIZE, in transfer type
// `type`, which the session is set to) and modification time (MDTM,
// seconds since 1970 UTC), each when it tells.
struct RemoteFacts {
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> modified;
};
RemoteFacts AskRemoteFacts(FtpEngine& engine, FtpHandle h, const std::string& remoteName, int type);

// The partial download of `target` and its record.
std::string PartialPath(const std::string& target);
std::string PartialInfoPath(const std::string& target);
// The bytes of the kept partial download of `target` that can be resumed
// from the server's file as `now` describes it: nothing when there is none,
// when the server's size or time differ from those recorded (or it tells no
// size), or when the partial is not shorter than the file.
std::optional<std::uint64_t> ResumableBytes(const std::string& target, const RemoteFacts& now);
// Removes a kept partial download of `target` and its record.
void DropPartial(const std::string& target);

// Whether the server restarts at offsets past 4 GiB: a one-byte RETR at the
// last byte of its `remoteSize`-byte file must bring exactly one byte (a
// server that cuts the offset to 32 bits sends far more).
bool ServerTakesLargeOffsets(FtpEngine& engine, FtpHandle h, const std::string& remoteName,
                             std::uint64_t remoteSize);
// The offsets past which ServerTakesLargeOffsets is asked first.
constexpr std::uint64_t kLargeOffset = 0xFFFFFFFFull;

enum class CopyEnd {
  kDone,
  kStopped,         // stopNow() said so
  kLocalFailed,     // the local file could not be opened, read or written
  kServerFailed,    // the engine's result says why (engineResult)
  kConnectionLost,  // the control connection is gone
};

// Which local step failed (CopyEnd::kLocalFailed).
enum class LocalStep {
  kCreate,   // making or opening the local file
  kWrite,    // reading or writing its data
  kReplace,  // putting a whole download in its target's place
};

struct CopyResult {
  CopyEnd end = CopyEnd::kDone;
  LocalStep localStep = LocalStep::kWrite;
  int engineResult = 0;
  int localError = 0;           // errno of a local failure
  std::uint64_t moved = 0;      // bytes moved by this run
  std::uint64_t resumedAt = 0;  // the offset this run started at
  bool partialKept = false;     // a download's partial stays for a resume
  bool dataStarted = false;     // an upload's source was asked for data
  // A resume that could not be had, so the file went from its start: why.
  std::string startedOver;
  bool ok() const { return end == CopyEnd::kDone; }
};

struct DownloadRequest {
  std::string remoteName;
  std::string target;  // the local file's path
  // AskRemoteFacts' answer, or what a listing told exactly (may be empty);
  // a Binary download is held to its size without asking SIZE again.
  RemoteFacts facts;
  // The size the listing gave, the progress total when SIZE told none.
  std::uint64_t listedSize = 0;
  bool resume = false;  // continue the kept partial (ResumableBytes)
};
CopyResult DownloadFile(FtpEngine& engine, FtpHandle h, const DownloadRequest& request,
                        const CopyOptions& options, CopyProgress& progress);

struct UploadRequest {
  std::string localPath;
  std::string remoteName;
  // Resume: the server already holds this many bytes of the file (its
  // size); they are not sent again. With REST STREAM offered the rest goes
  // by REST and STOR, otherwise by APPE.
  std::uint64_t resumeFrom = 0;
};
CopyResult UploadFile(FtpEngine& engine, FtpHandle h, const UploadRequest& request,
                      const CopyOptions& options, CopyProgress& progress);

}  // namespace trelvo
