#include "transfer/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include "profile/app_settings.h"
#include "model/host_types.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "localfs/local_name.h"
#include "model/shown_text.h"
#include "listing/listing_store.h"
#include "session/folder_navigation.h"
#include "transfer/file_copy.h"
#include "transfer/local_files.h"
#include "transfer/progress.h"
#include "transfer/transfer_dialogs.h"
#include "transfer/transfer_texts.h"
#include "transfer/vms_paths.h"

namespace trelvo {

namespace {

// Staging files of 1 to this many bytes stay in memory.
constexpr std::uint64_t kStagingMemoryLimit = 50000;

TreeSection& Sec(int tree, int section) { return App().trees[tree].sections[section]; }

void Pump() {
  if (Seams().prompts) Seams().prompts->pumpMessages();
}

// Adds `count` moved bytes to the current file, never past its size.
void Account(std::uint64_t count) {
  TransferProgress& p = Transfers().progress;
  const std::uint64_t room = p.currentSize > p.currentDone ? p.currentSize - p.currentDone : 0;
  const std::uint64_t add = std::min(count, room);
  p.currentDone += add;
  p.bytesDone += add;
  ShowBlockProgress();
}

// The bytes of the current file not yet counted.
void AccountRest() {
  TransferProgress& p = Transfers().progress;
  if (p.currentSize > p.currentDone) p.bytesDone += p.currentSize - p.currentDone;
  ShowTransferProgress();
}

// The whole file counted without moving data (skips and early failures).
void AccountWhole() {
  TransferProgress& p = Transfers().progress;
  p.bytesDone += p.currentSize;
  ShowTransferProgress();
}

// The data of file `name` starts moving now.
void BeginFileData(std::string_view name) {
  TransferProgress& p = Transfers().progress;
  p.startTick = NowMs();
  p.currentName = name;
}

void AddStatistics() {
  TransferProgress& p = Transfers().progress;
  p.elapsedMs += NowMs() - p.startTick;
  p.filesTransferred += 1;
  p.bytesTransferred += p.currentSize;
}

// Closes `fd` (when open); false, after saying why, when the close failed.
bool CloseLocal(int& fd) {
  if (fd < 0) return true;
  const bool ok = ::close(fd) == 0;
  if (!ok) std::fprintf(stderr, "trelvo: closing a local file: %s\n", std::strerror(errno));
  fd = -1;
  return ok;
}

void RemoveQuietly(const std::string& path) {
  if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "trelvo: removing %s: %s\n", path.c_str(), std::strerror(errno));
}

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  if (!::localtime_r(&t, &out)) std::memset(&out, 0, sizeof out);
  return out;
}

// The overwrite check of a local target: asks while a file of that path
// exists. Returns the path to write, or nothing when the file is done with
// (`result` then holds the operation's result).
// `canResume` (may be empty) tells whether a kept partial copy of a path
// can be continued: a path with one is resumed without asking when no file
// stands there, and its question offers "&Resume".
struct LocalTargetCheck {
  std::string path;
  bool mustBeWritable = false;  // "Yes to &all": the create truncates it as it stands
  bool resume = false;          // continue the kept partial copy
};
std::optional<LocalTargetCheck> CheckLocalTarget(
    const std::string& folder, std::string name, bool& yesToAll, bool& result,
    const std::function<bool(const std::string&)>& canResume = {}) {
  TransferState& t = Transfers();
  LocalTargetCheck check{folder + name, false};
  for (;;) {
    struct stat st {};
    const bool resumable = canResume && canResume(check.path);
    if (::stat(check.path.c_str(), &st) != 0) {
      check.resume = resumable;
      if (errno != ENAMETOOLONG) return check;
      // No file can have this name here: say so, and go on with the rest.
      Message(FileNameTooLongText(name), Icon::Stop);
      AccountWhole();
      t.skipped = true;
      result = true;
      return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
      Message(std::string(texts::kCannotOverwriteFolder) + check.path, Icon::Information);
      AccountWhole();
      result = false;
      return std::nullopt;
    }
    bool replace = !Settings().confirmOverwrite || yesToAll;
    if (!replace) {
      const OverwriteReply reply =
          AskOverwrite(*Seams().transferDialogs,
                       texts::LocalOverwriteText(check.path, static_cast<std::uint64_t>(st.st_size),
                                                 LocalTime(st.st_mtime)),
                       resumable);
      switch (reply.answer) {
        case OverwriteAnswer::Resume:
          check.resume = true;
          replace = true;
          break;
        case OverwriteAnswer::No:
          AccountWhole();
          t.skipped = true;
          result = true;
          return std::nullopt;
        case OverwriteAnswer::YesToAll:
          yesToAll = true;
          check.mustBeWritable = true;
          return check;
        case OverwriteAnswer::ChangeName: {
          name = reply.newName;
          if (!IsPlainLocalName(name)) {
            auto typed = AskLocalName(*Seams().transferDialogs, name, name);
            if (!typed) {
              AccountWhole();
              t.skipped = true;
              result = true;
              return std::nullopt;
            }
            name = *typed;
          }
          check.path = folder + name;
          continue;
        }
        case OverwriteAnswer::Yes:
          replace = true;
          break;
      }
    }
    // Replacing takes a new entry in the folder, so the folder must be
    // writable; the old file itself stays until the new one is complete.
    if (::access(folder.c_str(), W_OK) != 0) {
      Message(std::string(texts::kUnableToReplace) + check.path, Icon::Stop);
      AccountWhole();
      result = false;
      return std::nullopt;
    }
    return check;
  }
}

// Refuses a checked target that "Yes to &all" would have to write over
// while it is read-only; true after the message.
bool RefuseReadOnlyTarget(const LocalTargetCheck& check) {
  struct stat st {};
  if (!check.mustBeWritable || ::stat(check.path.c_str(), &st) != 0 ||
      !IsReadOnlyFile(check.path, st))
    return false;
  Message(std::string(texts::kUnableToCreate) + check.path, Icon::Stop);
  AccountWhole();
  App().abortRequested = 1;
  return true;
}

// Opens the new file beside a checked target; -1 after the create message.
int CreateTarget(const LocalTargetCheck& check, std::string& tempPath) {
  if (RefuseReadOnlyTarget(check)) return -1;
  const int fd = CreateBeside(check.path, tempPath);
  if (fd < 0) {
    Message(std::string(texts::kUnableToCreate) + check.path, Icon::Stop);
    AccountWhole();
    App().abortRequested = 1;
  }
  return fd;
}

// Puts a complete file beside its target in the target's place.
bool CommitTarget(int fd, const std::string& tempPath, const std::string& path) {
  if (ReplaceWithBeside(fd, tempPath, path)) return true;
  std::fprintf(stderr, "trelvo: renaming over %s: %s\n", path.c_str(), std::strerror(errno));
  Message(std::string(texts::kUnableToReplace) + path, Icon::Stop);
  App().abortRequested = 1;
  return false;
}

bool WriteFailed() {
  Message(std::string(texts::kUnableToWrite), Icon::Stop);
  App().abortRequested = 1;
  return false;
}

// The window's progress line and Abort, as a copy's progress sink: bytes
// go to the current file's count, and the window gets its turn between
// blocks so that Abort can be pressed.
class WindowProgress final : public CopyProgress {
 public:
  void moved(std::uint64_t done, std::uint64_t) override {
    if (done > last_) Account(done - last_);
    last_ = done;
    Pump();
  }
  bool stopNow() override {
    Pump();
    return App().abortRequested != 0;
  }

 private:
  std::uint64_t last_ = 0;
};

CopyOptions WindowCopyOptions() { return CopyOptions{App().transferType, Settings().keepTimes}; }

// After a failed or aborted store: the partial file on the server goes,
// unless the server never took data (it then still holds its old file).
void DeletePartialRemote(const TransferJob& job, FtpHandle h, std::string_view name,
                         bool dataStarted) {
  PartialFile& partial = Transfers().partial;
  partial = PartialFile::None;
  if (!dataStarted) return;
  partial = PartialFile::Left;
  if (!StillConnected(h)) return;
  const TreeSection& sec = Sec(job.targetTree, job.targetSection);
  const std::string path = IsVmsHostType(sec.hostType)
                               ? VmsNewestVersionPath(App().trees[job.targetTree].path.view(), name)
                               : std::string(name);
  if (Seams().engine->ftp_delete(h, path.c_str()) == 0) partial = PartialFile::Deleted;
}

// The outcome of a store (PutOneFile, StoreFromStaging): `result` is the
// engine's; a source that could not read ends the data early, and the
// server then holds a short file although it answered success.
bool FinishStore(const TransferJob& job, FtpHandle h, std::string_view name, int result,
                 bool localFailed, bool dataStarted) {
  AppState& app = App();
  TransferState& t = Transfers();
  t.lastStoreResult = result;
  if (IsConnectionLost(result))
    LoseConnection(h, std::string(texts::kConnectionClosed),
                   Sec(job.targetTree, job.targetSection).displayName.str(), Icon::Stop);
  if (result == 0 && !localFailed && !app.abortRequested) {
    AddStatistics();
    return true;
  }
  if (result == 0 && localFailed) t.lastStoreResult = -1;
  DeletePartialRemote(job, h, name, dataStarted);
  if (!app.abortRequested) AccountRest();
  return false;
}

}  // namespace

Answer Message(const std::string& text, Icon icon, Buttons buttons, std::string_view caption) {
  return Seams().prompts->messageBox(text, caption, icon, buttons);
}

bool StillConnected(FtpHandle handle) {
  const SectionRef ref = FindSectionByHandle(handle);
  return ref.found() && Sec(ref.tree, ref.section).connected;
}

void LoseConnection(FtpHandle handle, const std::string& text, std::string_view caption,
                    Icon icon) {
  const SectionRef ref = FindSectionByHandle(handle);
  if (!ref.found()) return;
  TreeSection& sec = Sec(ref.tree, ref.section);
  if (!sec.connected) return;
  sec.connected = 0;
  Message(text, icon, Buttons::Ok, caption);
  RemoveSection(ref.tree, ref.section);
}

// ---- the staging store's data callbacks ----

namespace {

int StagingSink(void* context, char* buffer, int length) {
  auto& staging = *static_cast<StagingCopy*>(context);
  if (App().abortRequested) return 0;
  Pump();
  if (length <= 0) return 0;
  if (staging.memory) {
    // The block grows in steps of 1024 bytes.
    const std::size_t need = staging.block.size() + static_cast<std::size_t>(length);
    if (need > staging.block.capacity()) staging.block.reserve((need + 1023) / 1024 * 1024);
    staging.block.insert(staging.block.end(), buffer, buffer + length);
  } else if (!WriteAll(staging.fd, buffer, static_cast<std::size_t>(length))) {
    std::fprintf(stderr, "trelvo: writing the staging file: %s\n", std::strerror(errno));
    staging.failed = true;
    WriteFailed();
    return 0;
  }
  Pump();
  Account(static_cast<std::uint64_t>(length));
  return length;
}

int StagingSource(void* context, char* buffer, int length) {
  auto& staging = *static_cast<StagingCopy*>(context);
  if (App().abortRequested || staging.failed) return 0;
  staging.dataStarted = true;
  Pump();
  const std::size_t room = static_cast<std::size_t>(std::max(length, 0));
  long n;
  if (staging.memory) {
    n = static_cast<long>(std::min(staging.block.size() - staging.readPos, room));
    std::memcpy(buffer, staging.block.data() + staging.readPos, static_cast<std::size_t>(n));
    staging.readPos += static_cast<std::size_t>(n);
  } else {
    n = ReadSome(staging.fd, buffer, room);
  }
  Pump();
  if (n < 0) {
    std::fprintf(stderr, "trelvo: reading the staging file: %s\n", std::strerror(errno));
    staging.failed = true;
    return 0;
  }
  if (n > 0) Account(static_cast<std::uint64_t>(n));
  return static_cast<int>(n);
}

}  // namespace

// ---- per-file operations ----

bool GetOneFile(const TransferJob& job, std::string_view remoteName, bool& yesToAll) {
  AppState& app = App();
  TransferState& t = Transfers();
  t.skipped = false;
  t.failureReason.clear();
  const TreeSection& src = Sec(job.sourceTree, job.sourceSection);
  const FtpHandle h = src.sessionHandle;
  const std::string host = src.displayName.str();

  std::string name =
      IsVmsHostType(src.hostType) ? CutVmsVersion(remoteName) : std::string(remoteName);
  // Whatever the server lists, the local name stays a plain name in the
  // target folder: "../x", "/etc/x" or a name with a newline go through the
  // Name Conversion dialog.
  if (!IsPlainLocalName(name)) {
    auto typed = AskLocalName(*Seams().transferDialogs, remoteName, name);
    if (!typed) {
      AccountWhole();
      t.skipped = true;
      return true;
    }
    name = *typed;
  }

  const std::string folder = ResolveLocalTarget(job);
  FtpEngine& engine = *Seams().engine;
  const CopyOptions options = WindowCopyOptions();
  const std::string remote(remoteName);
  const RemoteFacts facts = AskRemoteFacts(engine, h, remote, options.type);
  auto canResume = [&](const std::string& path) {
    return options.type == kTypeBinary && ResumableBytes(path, facts).has_value();
  };
  bool result = false;
  auto check = CheckLocalTarget(folder, name, yesToAll, result, canResume);
  if (!check) return result;
  if (RefuseReadOnlyTarget(*check)) return false;

  TransferProgress& p = t.progress;
  if (p.currentSize == 0 && facts.size) {
    // The listing told no size: the server's SIZE is the file's total.
    p.currentSize = *facts.size;
    p.totalBytes += *facts.size;
  }
  BeginFileData(remoteName);
  WindowProgress progress;
  const DownloadRequest request{remote, check->path, facts, p.currentSize, check->resume};
  const CopyResult copied = DownloadFile(engine, h, request, options, progress);
  if (!copied.startedOver.empty()) Message(copied.startedOver, Icon::Information);
  t.failureReason = copied.engineResult != 0 ? engine.ftp_failure_reason() : std::string();
  if (copied.end == CopyEnd::kConnectionLost)
    LoseConnection(h, std::string(texts::kConnectionClosed), host, Icon::Stop);
  if (copied.end == CopyEnd::kLocalFailed) {
    switch (copied.localStep) {
      case LocalStep::kCreate:
        Message(std::string(texts::kUnableToCreate) + check->path, Icon::Stop);
        AccountWhole();
        app.abortRequested = 1;
        return false;
      case LocalStep::kReplace:
        Message(std::string(texts::kUnableToReplace) + check->path, Icon::Stop);
        app.abortRequested = 1;
        break;
      case LocalStep::kWrite:
        WriteFailed();
        break;
    }
  }
  if (copied.ok()) {
    AddStatistics();
    return true;
  }
  // The file being written stays beside the target when it can be resumed,
  // else it goes; a file it was to replace stays either way.
  t.partial = copied.partialKept           ? PartialFile::Left
              : t.progress.currentDone > 0 ? PartialFile::Deleted
                                           : PartialFile::None;
  AccountRest();
  return false;
}

bool PutOneFile(const TransferJob& job, std::string& name, bool& yesToAll) {
  TransferState& t = Transfers();
  t.skipped = false;
  const TreeSection& src = Sec(job.sourceTree, job.sourceSection);
  const TreeSection& target = Sec(job.targetTree, job.targetSection);
  const std::string localPath = src.currentFolder.str() + name;
  struct stat local {};
  const std::uint64_t localSize =
      ::stat(localPath.c_str(), &local) == 0 ? static_cast<std::uint64_t>(local.st_size) : 0;
  std::uint64_t resumeFrom = 0;

  while (Settings().confirmOverwrite && !yesToAll) {
    // Blanks would split the argument on some servers: each is asked for as
    // "?" and the exact name is sought among the entries.
    std::string probe = name;
    std::replace(probe.begin(), probe.end(), ' ', '?');
    const bool blanks = probe != name;
    const EntryLookup lookup =
        LookUpEntry(target.sessionHandle, target.hostType, probe.c_str(),
                    blanks ? name.c_str() : nullptr, App().trees[job.targetTree].path.str());
    if (!lookup.found || lookup.entry.name != name) break;
    const OverwriteReply reply =
        AskOverwrite(*Seams().transferDialogs,
                     texts::RemoteOverwriteText(name, lookup.entry.size, lookup.entry.date,
                                                target.displayName.view()),
                     App().transferType == kTypeBinary && lookup.entry.size < localSize);
    if (reply.answer == OverwriteAnswer::No) {
      AccountWhole();
      t.skipped = true;
      return true;
    }
    if (reply.answer == OverwriteAnswer::YesToAll) yesToAll = true;
    if (reply.answer == OverwriteAnswer::Resume) {
      // The listing's size may be rounded; the server's SIZE is exact.
      std::uint64_t exact = 0;
      Seams().engine->ftp_set_type(target.sessionHandle, App().transferType);
      resumeFrom = Seams().engine->ftp_size(target.sessionHandle, name.c_str(), exact) == 0
                       ? exact
                       : lookup.entry.size;
    }
    if (reply.answer != OverwriteAnswer::ChangeName) break;
    name = reply.newName;
  }

  const FtpHandle h = target.sessionHandle;
  FtpEngine& engine = *Seams().engine;
  BeginFileData(name);
  WindowProgress progress;
  const UploadRequest request{localPath, name, resumeFrom};
  const CopyResult copied = UploadFile(engine, h, request, WindowCopyOptions(), progress);
  if (copied.end == CopyEnd::kLocalFailed && copied.localStep == LocalStep::kCreate) {
    Message(std::string(texts::kUnableToOpen) + localPath, Icon::Exclamation);
    AccountWhole();
    return false;
  }
  if (!copied.startedOver.empty()) Message(copied.startedOver, Icon::Information);
  return FinishStore(job, h, name, copied.engineResult, copied.end == CopyEnd::kLocalFailed,
                     copied.dataStarted);
}

bool CopyOneLocalFile(const TransferJob& job, std::string_view name, bool& yesToAll) {
  AppState& app = App();
  TransferState& t = Transfers();
  t.skipped = false;
  const std::string folder = ResolveLocalTarget(job);
  bool result = false;
  auto check = CheckLocalTarget(folder, std::string(name), yesToAll, result);
  if (!check) return result;
  std::string tempPath;
  const int out = CreateTarget(*check, tempPath);
  if (out < 0) return false;
  const std::string sourcePath =
      Sec(job.sourceTree, job.sourceSection).currentFolder.str() + std::string(name);
  const int in = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    Message(std::string(texts::kUnableToOpen) + sourcePath, Icon::Stop);
    if (::close(out) != 0)
      std::fprintf(stderr, "trelvo: closing %s: %s\n", tempPath.c_str(), std::strerror(errno));
    RemoveQuietly(tempPath);
    AccountWhole();
    app.abortRequested = 1;
    return false;
  }
  // The kernel copies between the files; plain reads and writes where it
  // cannot (other file systems on older kernels).
  BeginFileData(name);
  bool writeFailed = false;
  for (;;) {
    // In steps small enough for the progress line to move.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 64 << 20, 0);
    if (n > 0) {
      Account(static_cast<std::uint64_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      writeFailed = true;
      break;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
      const long r = ReadSome(in, buffer.data(), buffer.size());
      if (r <= 0) {
        writeFailed = r < 0;
        break;
      }
      if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(r))) {
        writeFailed = true;
        break;
      }
      Account(static_cast<std::uint64_t>(r));
    }
    break;
  }
  if (writeFailed) {
    std::fprintf(stderr, "trelvo: copying to %s: %s\n", check->path.c_str(), std::strerror(errno));
    Message(std::string(texts::kUnableToWrite) + check->path, Icon::Stop);
    app.abortRequested = 1;
  }
  AddStatistics();
  if (::close(in) != 0)
    std::fprintf(stderr, "trelvo: closing %s: %s\n", sourcePath.c_str(), std::strerror(errno));
  AccountRest();
  bool committed = false;
  if (app.abortRequested) {
    int unused = out;
    CloseLocal(unused);
  } else {
    committed = CommitTarget(out, tempPath, check->path);
  }
  if (!committed) {
    RemoveQuietly(tempPath);
    t.partial = PartialFile::Deleted;
  }
  return true;
}

bool FetchToStaging(const TransferJob& job, std::string_view remoteName, StagingCopy& staging) {
  AppState& app = App();
  TransferState& t = Transfers();
  TransferProgress& p = t.progress;
  t.skipped = false;
  const TreeSection& src = Sec(job.sourceTree, job.sourceSection);
  const FtpHandle h = src.sessionHandle;
  const std::string host = src.displayName.str();
  staging = StagingCopy{};
  staging.memory = p.currentSize > 0 && p.currentSize <= kStagingMemoryLimit;
  const std::string stagingPath = StagingFilePath();
  if (!staging.memory) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(stagingPath).parent_path(), ec);
    // The staging file holds another server's data: the user's alone.
    staging.fd = ::open(stagingPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (staging.fd < 0) {
      Message(std::string(texts::kUnableToOpen) + stagingPath, Icon::Stop);
      AccountWhole();
      app.abortRequested = 1;
      return false;
    }
  }
  if (Seams().transferDialogs) {
    std::string notice = std::string(texts::kGettingRemoteFile) + std::string(remoteName);
    if (p.fileNumber > 1) notice = t.pane0Text + notice;
    t.setPane0(notice);
    Seams().transferDialogs->repaintStatusNow();
  }
  BeginFileData(remoteName);
  Seams().engine->ftp_set_type(h, app.transferType);
  const std::string remote(remoteName);
  const int got = Seams().engine->ftp_get(h, remote.c_str(), StagingSink, &staging);
  if (Seams().transferDialogs) t.setPane0("");
  if (IsConnectionLost(got)) {
    LoseConnection(h, std::string(texts::kConnectionClosed) + ":  " + host, kAppTitle,
                   Icon::Information);
  }
  if (got == 0 && !staging.failed) {
    AddStatistics();
    return true;
  }
  AccountRest();
  DropStaging(staging);
  return false;
}

bool StoreFromStaging(const TransferJob& job, std::string_view targetName, StagingCopy& staging) {
  staging.readPos = 0;
  staging.failed = false;
  staging.dataStarted = false;
  if (!staging.memory && ::lseek(staging.fd, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "trelvo: rewinding the staging file: %s\n", std::strerror(errno));
    staging.failed = true;
  }
  const FtpHandle h = Sec(job.targetTree, job.targetSection).sessionHandle;
  const std::string remote(targetName);
  BeginFileData(targetName);
  Seams().engine->ftp_set_type(h, App().transferType);
  const int result = Seams().engine->ftp_put(h, 0, remote.c_str(), StagingSource, &staging);
  const bool ok = FinishStore(job, h, remote, result, staging.failed, staging.dataStarted);
  DropStaging(staging);
  return ok;
}

void DropStaging(StagingCopy& staging) {
  staging.block.clear();
  staging.block.shrink_to_fit();
  if (staging.fd < 0) return;
  // Emptied first: the data must not outlive the copy even if removing fails.
  if (::ftruncate(staging.fd, 0) != 0)
    std::fprintf(stderr, "trelvo: emptying the staging file: %s\n", std::strerror(errno));
  CloseLocal(staging.fd);
  RemoveQuietly(StagingFilePath());
}

// ---- drop-line rules ----

std::string ResolveLocalTarget(const TransferJob& job) {
  std::string folder = Sec(job.targetTree, job.targetSection).currentFolder.str();
  if (!job.treeDrop || job.dropLine == job.lastSelection || job.dropLine == job.firstItem)
    return folder;
  const int depth = App().trees[job.targetTree].depth[job.targetSection];
  const bool parentLine = depth >= 2 && job.dropLine == job.firstItem + 1;
  const bool currentLine = depth >= 2 && job.dropLine == job.firstItem + 2;
  if (currentLine) return folder;
  if (parentLine) {
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    return FolderOf(folder);
  }
  // A tree line always names one folder below this one.
  if (!IsPlainLocalName(job.folderNameAtDrop)) return folder;
  return folder + job.folderNameAtDrop + "/";
}

int EnterRemoteDropFolder(const TransferJob& job) {
  if (!job.treeDrop || job.dropLine == job.lastSelection || job.dropLine == job.firstItem) return 0;
  AppState& app = App();
  const int depth = app.trees[job.targetTree].depth[job.targetSection];
  const TreeSection& sec = Sec(job.targetTree, job.targetSection);
  const FtpHandle h = sec.sessionHandle;
  const std::string host = sec.displayName.str();
  if (depth >= 2 && job.dropLine == job.firstItem + 2) return 0;
  if (depth >= 2 && job.dropLine == job.firstItem + 1) {
    const int result = Seams().engine->ftp_cdup(h);
    if (IsConnectionLost(result)) {
      LoseConnection(h, std::string(texts::kConnectionClosed) + ":  " + host, kAppTitle,
                     Icon::Stop);
    } else if (result != 0) {
      Message(std::string(texts::kUnableToChangeParent), Icon::Stop);
    }
    return result;
  }
  const std::string target =
      SubfolderTarget(job.folderNameAtDrop, sec.currentFolder.view(), sec.hostType);
  const int result = Seams().engine->ftp_chdir(h, target.c_str());
  if (IsConnectionLost(result)) {
    LoseConnection(h, std::string(texts::kConnectionClosed) + ":  " + host, kAppTitle, Icon::Stop);
  } else if (result != 0) {
    std::string text = target + std::string(texts::kUnableToChangeFolder);
    if (result == 550) text += texts::kAccessDenied;
    Message(text, Icon::Stop, Buttons::Ok, host);
  }
  return result;
}

int RestoreRemoteFolder(const TransferJob& job, std::string_view saved, int savedActiveTree,
                        int savedCurrent) {
  AppState& app = App();
  int result = 0;
  if (job.treeDrop) {
    TreeSection& sec = Sec(job.targetTree, job.targetSection);
    const FtpHandle h = sec.sessionHandle;
    const std::string host = sec.displayName.str();
    const std::string folder(saved);
    result = Seams().engine->ftp_chdir(h, folder.c_str());
    if (IsConnectionLost(result)) {
      LoseConnection(h, std::string(texts::kConnectionClosed) + ":  " + host, kAppTitle,
                     Icon::Stop);
    } else if (result != 0) {
      Message(folder + std::string(texts::kUnableToChangeFolder), Icon::Information, Buttons::Ok,
              host);
    } else {
      sec.currentFolder = folder;
      app.trees[job.targetTree].current = savedCurrent;
      RefreshRemoteFolder(job.targetTree, job.targetSection);
    }
  }
  app.activeTree = savedActiveTree;
  return result;
}

}  // namespace trelvo
