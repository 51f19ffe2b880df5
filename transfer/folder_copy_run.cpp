/*
 * Runs a folder copy plan built by the walk: the plan's folders are created first, in plan order,
 * then each planned file is copied, skipping files whose folder could not be made. Runner holds
 * the plan, sessions and options by reference and keeps, per session, the folder it is in and
 * whether TYPE was sent, so files of one folder cost no extra commands. File data moves through
 * FileIo, which the engine's callbacks read or write and which records failure, abort and byte
 * counts. Local targets are written beside the target and renamed over it; every failure goes into
 * the outcome's list, and a lost connection ends the run.
 */
#include "transfer/folder_copy_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "localfs/beside_file.h"
#include "localfs/file_io.h"
#include "model/host_types.h"
#include "session/folder_navigation.h"
#include "transfer/local_files.h"

namespace trelvo {

namespace {

// Local-to-local copies move blocks of 1 MiB (1 << 20 bytes), one buffer allocated per file.
constexpr std::size_t kCopyBlock = 1 << 20;

// A local file the engine's data callbacks read or write.
struct FileIo {
  int fd = -1;
  // Null means the copy cannot be aborted.
  const std::int32_t* abortFlag = nullptr;
  bool failed = false;   // a local read or write failed
  bool stopped = false;  // the abort flag stopped the data
  bool started = false;  // the engine asked for data
  int error = 0;         // errno of the failure
  // Bytes moved through this FileIo; they reach bytesCopied only when the file succeeds.
  std::uint64_t bytes = 0;

  bool abortSet() const { return abortFlag && *abortFlag != 0; }
};

// The engine's data sink for downloads: each block is written whole. Returning 0 stops the
// transfer and leaves the reason in failed and error, or in stopped.
int WriteToFile(void* context, char* buffer, int length) {
  FileIo& io = *static_cast<FileIo*>(context);
  if (length <= 0) return 0;
  if (io.abortSet()) {
    io.stopped = true;
    return 0;
  }
  if (!WriteAll(io.fd, buffer, static_cast<std::size_t>(length))) {
    io.failed = true;
    io.error = errno;
    return 0;
  }
  io.bytes += static_cast<std::uint64_t>(length);
  return length;
}

// Ends the data early on a failure or abort: the caller sees `failed` or
// `stopped`, since the engine takes the short file for a complete one.
int ReadFromFile(void* context, char* buffer, int length) {
  FileIo& io = *static_cast<FileIo*>(context);
  // Set first, so putFrom knows the engine began the store and may have left a partial file.
  io.started = true;
  if (io.abortSet()) {
    io.stopped = true;
    return 0;
  }
  // A negative length from the engine is read as 0 bytes; a return of 0 ends the data as end of
  // file.
  const long n = ReadSome(io.fd, buffer, static_cast<std::size_t>(std::max(length, 0)));
  if (n < 0) {
    io.failed = true;
    io.error = errno;
    return 0;
  }
  io.bytes += static_cast<std::uint64_t>(n);
  return static_cast<int>(n);
}

// The descriptor is set to -1 even when close fails, so no second close can follow; a failure is
// logged and, given `io`, marks it as failed.
void CloseFile(int& fd, FileIo* io = nullptr) {
  if (fd < 0) return;
  if (::close(fd) != 0) {
    std::fprintf(stderr, "trelvo: closing a local file: %s\n", std::strerror(errno));
    if (io) {
      io->failed = true;
      io->error = errno;
    }
  }
  fd = -1;
}

// A file that is already gone is not reported; an empty path does nothing.
void RemoveFile(const std::string& path) {
  if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "trelvo: removing %s: %s\n", path.c_str(), std::strerror(errno));
}

// Each Runner serves one run or one createFolders, since both end by moving the outcome out.
class Runner {
 public:
  Runner(const FolderCopyPlan& plan, const CopySessions& sessions, const CopyRunOptions& options)
      : plan_(plan), sessions_(sessions), options_(options) {}

  // The plan's folders only; false when there is no session to make them.
  bool createFolders() {
    // A remote end needs the engine; without it the whole run is one failure on the target folder.
    if ((plan_.source.remote || plan_.target.remote) && !sessions_.engine) {
      fail(plan_.target.folder, "no connection to the server");
      return false;
    }
    for (const PlannedFolder& folder : plan_.folders) {
      if (stopping()) break;
      if (makeFolder(folder)) {
        ++out_.foldersCreated;
      } else {
        // Recorded by path; run skips every file whose targetFolder is one of them.
        failedFolders_.insert(folder.path);
      }
    }
    return true;
  }

  CopyRunOutcome foldersOutcome(std::set<std::string>& failed) {
    failed = std::move(failedFolders_);
    return std::move(out_);
  }

  CopyRunOutcome run() {
    if (!createFolders()) return std::move(out_);
    for (const PlannedFile& file : plan_.files) {
      if (stopping()) break;
      const std::string target = JoinFolderPath(plan_.target, file.targetFolder, file.targetName);
      // Matched on the exact path string the walk gave both the folder and the file.
      if (failedFolders_.count(file.targetFolder)) {
        fail(target, "its folder could not be created");
        continue;
      }
      if (copy(file, target)) ++out_.filesCopied;
    }
    // Read from the flag at the end, so an abort raised during the last file also shows.
    out_.aborted = options_.abortFlag && *options_.abortFlag != 0;
    return std::move(out_);
  }

 private:
  bool stopping() const {
    return out_.connectionLost || (options_.abortFlag && *options_.abortFlag != 0);
  }

  void fail(const std::string& item, std::string reason) {
    out_.failures.push_back({item, std::move(reason)});
  }

  // Words for a failed engine call; a lost connection stops the run.
  std::string engineFailure(int result) {
    // The flag set here makes stopping() true, so no later folder or file starts.
    if (IsConnectionLost(result)) {
      out_.connectionLost = true;
      return "the connection was lost";
    }
    FtpEngine& engine = *sessions_.engine;
    // The engine's own reason first, then the server's last reply, then the bare result: a result
    // of 7 with neither gives "the server answered 7".
    if (std::string why = engine.ftp_failure_reason(); !why.empty()) return why;
    if (std::string reply = engine.lastReply(); !reply.empty()) return reply;
    return "the server answered " + std::to_string(result);
  }

  static std::string LocalFailure(int error) { return std::strerror(error); }

  // The session's folder follows the plan's; `current` caches it.
  int moveTo(FtpHandle h, std::string& current, const std::string& folder) {
    if (current == folder) return 0;
    // Cleared before the chdir, so a failed change leaves the folder unknown and the next call
    // changes folder again.
    current.clear();
    const int r = sessions_.engine->ftp_chdir(h, folder.c_str());
    if (r == 0) current = folder;
    return r;
  }

  // TYPE once per session, before its first file.
  bool setType(FtpHandle h, bool& done, const std::string& item) {
    // `done` is sourceType_ or targetType_: one flag per session.
    if (done) return true;
    const int r = sessions_.engine->ftp_set_type(h, options_.transferType);
    if (r != 0) {
      fail(item, engineFailure(r));
      return false;
    }
    done = true;
    return true;
  }

  bool makeFolder(const PlannedFolder& folder) {
    if (!plan_.target.remote) {
      // Mode 0777 is narrowed by the process umask; an existing entry counts only when stat, which
      // follows links, shows a folder.
      if (::mkdir(folder.path.c_str(), 0777) == 0) return true;
      const int error = errno;
      struct stat st {};
      if (error == EEXIST && ::stat(folder.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
      fail(folder.path, LocalFailure(error));
      return false;
    }
    FtpEngine& engine = *sessions_.engine;
    const FtpHandle h = sessions_.target;
    int made;
    // The plan's first folder, the target root, has no parent and is made by its full path; the
    // others are made by name from inside their parent.
    if (folder.parent.empty()) {
      made = engine.ftp_mkdir(h, folder.path.c_str());
    } else {
      if (int r = moveTo(h, targetFolder_, folder.parent); r != 0) {
        fail(folder.path, engineFailure(r));
        return false;
      }
      // VMS hosts get the subfolder form SubfolderTarget builds from the parent; other hosts the
      // bare name.
      const std::string form =
          IsVmsHostType(plan_.target.hostType)
              ? SubfolderTarget(folder.name, folder.parent, plan_.target.hostType)
              : folder.name;
      made = engine.ftp_mkdir(h, form.c_str());
    }
    if (made == 0) return true;
    if (IsConnectionLost(made)) {
      fail(folder.path, engineFailure(made));
      return false;
    }
    // Refused: fine when the folder is there already.
    const std::string refusal = engineFailure(made);
    // A refused mkdir is accepted when the folder can be entered, since then it exists already.
    const int entered = moveTo(h, targetFolder_, folder.path);
    if (entered == 0) return true;
    fail(folder.path, IsConnectionLost(entered) ? engineFailure(entered) : refusal);
    return false;
  }

  bool copy(const PlannedFile& file, const std::string& target) {
    const std::string source = JoinFolderPath(plan_.source, file.sourceFolder, file.sourceName);
    if (plan_.source.remote && plan_.target.remote) return betweenServers(file, target);
    if (plan_.source.remote) return download(file, target);
    // O_NONBLOCK keeps open from waiting on a pipe put where the walk saw a file; blocking mode is
    // restored after the type check.
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      fail(target, source + ": " + LocalFailure(errno));
      return false;
    }
    // The walk saw a regular file; a file swapped for a pipe since is refused
    // rather than read forever.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      // fd is const, and CloseFile needs a variable it can reset.
      int f = fd;
      CloseFile(f);
      fail(target, source + ": " + std::string(RefusalText(Refusal::kNotRegularFile)));
      return false;
    }
    // F_SETFL with 0 clears O_NONBLOCK; a failure is only logged.
    if (::fcntl(fd, F_SETFL, 0) != 0)
      std::fprintf(stderr, "trelvo: blocking reads of %s: %s\n", source.c_str(),
                   std::strerror(errno));
    FileIo io;
    io.fd = fd;
    io.abortFlag = options_.abortFlag;
    const bool ok = plan_.target.remote ? putFrom(file, io, target) : copyLocal(target, io);
    // The source descriptor is closed here whatever the result; writeBeside handles only the
    // target's.
    CloseFile(io.fd);
    return ok;
  }

  // Data from `fill` into a new file beside `target`, renamed over it when
  // complete; `fill` returns false after reporting its own failure.
  template <typename Fill>
  bool writeBeside(const std::string& target, Fill fill) {
    std::string temp;
    FileIo io;
    io.abortFlag = options_.abortFlag;
    // CreateBeside names the new file in `temp`; on failure errno still holds the reason.
    io.fd = CreateBeside(target, temp);
    if (io.fd < 0) {
      fail(target, LocalFailure(errno));
      return false;
    }
    bool ok = fill(io);
    // fill reports its own failures and returns false; a failed write it did not report shows only
    // as io.failed.
    if (ok && io.failed) {
      fail(target, LocalFailure(io.error));
      ok = false;
    }
    if (!ok) {
      CloseFile(io.fd);
    } else if (!ReplaceWithBeside(io.fd, temp, target)) {
      fail(target, LocalFailure(errno));
      ok = false;
    }
    io.fd = -1;
    // A failed file leaves no temporary file, and the target is untouched, as only the rename
    // would replace it.
    if (!ok) RemoveFile(temp);
    if (ok) out_.bytesCopied += io.bytes;
    return ok;
  }

  // A local file's data into `io`; false after reporting.
  bool fillFrom(FileIo& from, FileIo& to, const std::string& target) {
    std::vector<char> block(kCopyBlock);
    for (;;) {
      // Checked before each block, so a stop takes effect within one block.
      if (to.abortSet()) {
        fail(target, "stopped");
        return false;
      }
      const long n = ReadSome(from.fd, block.data(), block.size());
      if (n < 0) {
        fail(target, LocalFailure(errno));
        return false;
      }
      if (n == 0) return true;
      if (!WriteAll(to.fd, block.data(), static_cast<std::size_t>(n))) {
        fail(target, LocalFailure(errno));
        return false;
      }
      to.bytes += static_cast<std::uint64_t>(n);
    }
  }

  bool copyLocal(const std::string& target, FileIo& from) {
    return writeBeside(target, [&](FileIo& to) { return fillFrom(from, to, target); });
  }

  // The remote file into `io`; false after reporting.
  bool getInto(const PlannedFile& file, FileIo& io, const std::string& target) {
    const FtpHandle h = sessions_.source;
    if (!setType(h, sourceType_, target)) return false;
    if (int r = moveTo(h, sourceFolder_, file.sourceFolder); r != 0) {
      fail(target, engineFailure(r));
      return false;
    }
    // WriteToFile returns 0 to end the data, so after a local failure or stop the engine's result
    // is not the reason; the local reasons are checked first.
    const int got = sessions_.engine->ftp_get(h, file.sourceName.c_str(), WriteToFile, &io);
    if (io.failed) {
      fail(target, LocalFailure(io.error));
      return false;
    }
    if (io.stopped) {
      fail(target, "stopped");
      return false;
    }
    if (got != 0) {
      fail(target, engineFailure(got));
      return false;
    }
    return true;
  }

  bool download(const PlannedFile& file, const std::string& target) {
    return writeBeside(target, [&](FileIo& io) { return getInto(file, io, target); });
  }

  // `io` to the target server under the file's target name; a store that
  // ends badly leaves no partial file there.
  bool putFrom(const PlannedFile& file, FileIo& io, const std::string& target) {
    const FtpHandle h = sessions_.target;
    if (!setType(h, targetType_, target)) return false;
    if (int r = moveTo(h, targetFolder_, file.targetFolder); r != 0) {
      fail(target, engineFailure(r));
      return false;
    }
    // Success needs the engine's result, no local read failure and no stop, because the engine
    // takes data cut short for the whole file.
    const int put = sessions_.engine->ftp_put(h, 0, file.targetName.c_str(), ReadFromFile, &io);
    if (put == 0 && !io.failed && !io.stopped) {
      out_.bytesCopied += io.bytes;
      return true;
    }
    fail(target, io.failed    ? LocalFailure(io.error)
                 : io.stopped ? std::string("stopped")
                              : engineFailure(put));
    // The partial file is deleted only when the engine began asking for data and the connection
    // still stands; a store refused before any data leaves an existing target alone.
    if (io.started && !IsConnectionLost(put) &&
        sessions_.engine->ftp_delete(h, file.targetName.c_str()) != 0)
      std::fprintf(stderr, "trelvo: the partial file %s stays on the server\n", target.c_str());
    return false;
  }

  bool betweenServers(const PlannedFile& file, const std::string& target) {
    FtpEngine& engine = *sessions_.engine;
    // While every earlier file went direct, both sessions move to their folders and get TYPE
    // before the server-to-server transfer.
    if (out_.direct) {
      const int toSource = moveTo(sessions_.source, sourceFolder_, file.sourceFolder);
      const int toTarget =
          toSource == 0 ? moveTo(sessions_.target, targetFolder_, file.targetFolder) : toSource;
      if (toTarget != 0) {
        fail(target, engineFailure(toTarget));
        return false;
      }
      if (!setType(sessions_.source, sourceType_, target) ||
          !setType(sessions_.target, targetType_, target))
        return false;
      const int r = engine.ftp_transfer_between(sessions_.source, sessions_.target, 0,
                                                file.sourceName.c_str(), file.targetName.c_str());
      if (r == 0) {
        // Only a size the listing gave is added, so bytesCopied can fall short for direct copies.
        if (file.size) out_.bytesCopied += *file.size;
        return true;
      }
      if (IsConnectionLost(r)) {
        fail(target, engineFailure(r));
        return false;
      }
      // Refused: this and every later file go through this machine.
      out_.direct = false;
    }
    std::string folder = options_.stagingFolder;
    // An empty staging folder means the system's temporary folder; mkostemp fills in the
    // template's X's and creates the file for this user only.
    if (folder.empty()) folder = std::filesystem::temp_directory_path().string();
    std::string staging = JoinFolderPath(FolderEnd::Local(folder), folder, ".trelvo-copy-XXXXXX");
    FileIo io;
    io.abortFlag = options_.abortFlag;
    io.fd = ::mkostemp(staging.data(), O_CLOEXEC);
    if (io.fd < 0) {
      fail(target, folder + ": " + LocalFailure(errno));
      return false;
    }
    bool ok = getInto(file, io, target);
    // Rewound after the download so putFrom reads the staged file from its start.
    if (ok && ::lseek(io.fd, 0, SEEK_SET) != 0) {
      fail(target, LocalFailure(errno));
      ok = false;
    }
    if (ok) {
      // A fresh FileIo, so only the upload's bytes count toward bytesCopied; it shares io's
      // descriptor, which is closed once below.
      FileIo from;
      from.fd = io.fd;
      from.abortFlag = options_.abortFlag;
      ok = putFrom(file, from, target);
    }
    CloseFile(io.fd);
    // The staging file is removed whatever the result.
    RemoveFile(staging);
    return ok;
  }

  const FolderCopyPlan& plan_;
  const CopySessions& sessions_;
  const CopyRunOptions& options_;
  CopyRunOutcome out_;
  std::set<std::string> failedFolders_;
  std::string sourceFolder_;  // the source session's folder, when known
  std::string targetFolder_;  // the target session's folder, when known
  bool sourceType_ = false;   // TYPE sent on the source session
  bool targetType_ = false;
};

}  // namespace

// Makes only the folders: the options carry just the abort flag, and the failed set lets a caller
// skip those folders' files itself.
void CreatePlanFolders(const FolderCopyPlan& plan, const CopySessions& sessions,
                       const std::int32_t* abortFlag, CopyRunOutcome& outcome,
                       std::set<std::string>& failed) {
  CopyRunOptions options;
  options.abortFlag = abortFlag;
  Runner runner(plan, sessions, options);
  runner.createFolders();
  outcome = runner.foldersOutcome(failed);
}

CopyRunOutcome RunFolderCopyPlan(const FolderCopyPlan& plan, const CopySessions& sessions,
                                 const CopyRunOptions& options) {
  return Runner(plan, sessions, options).run();
}

}  // namespace trelvo
