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
#include <vector>

#include "profile/app_settings.h"
#include "model/host_types.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "cmdline/local_name.h"
#include "listing/listing_store.h"
#include "session/folder_navigation.h"
#include "transfer/local_files.h"
#include "transfer/progress.h"
#include "transfer/transfer_dialogs.h"
#include "transfer/transfer_texts.h"
#include "transfer/vms_paths.h"

namespace trelvo {

namespace {

// Staging files of 1 to this many bytes stay in memory.
constexpr std::uint64_t kStagingMemoryLimit = 50000;

// The one local file (or staging block) in use: only one transfer runs at a
// time.
struct LocalIo {
  int fd = -1;
  bool failed = false;       // a local read or write failed
  bool memory = false;       // staging in `block` instead of `fd`
  bool dataStarted = false;  // the engine asked the source for data
  std::vector<char> block;
  std::size_t readPos = 0;
};
LocalIo& Io() {
  static LocalIo io;
  return io;
}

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

void CloseIo() {
  LocalIo& io = Io();
  if (io.fd >= 0 && ::close(io.fd) != 0) {
    std::fprintf(stderr, "trelvo: closing a local file: %s\n", std::strerror(errno));
    io.failed = true;
  }
  io.fd = -1;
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
struct LocalTargetCheck {
  std::string path;
  bool mustBeWritable = false;  // "Yes to &all": the create truncates it as it stands
};
std::optional<LocalTargetCheck> CheckLocalTarget(const std::string& folder, std::string name,
                                                 bool& yesToAll, bool& result) {
  TransferState& t = Transfers();
  LocalTargetCheck check{folder + name, false};
  for (;;) {
    struct stat st {};
    if (::stat(check.path.c_str(), &st) != 0) {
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
                                                 LocalTime(st.st_mtime)));
      switch (reply.answer) {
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

// Opens the new file beside a checked target; -1 after the create message.
int CreateTarget(const LocalTargetCheck& check, std::string& tempPath) {
  struct stat st {};
  int fd = -1;
  const bool readOnly = check.mustBeWritable && ::stat(check.path.c_str(), &st) == 0 &&
                        IsReadOnlyFile(check.path, st);
  if (!readOnly) fd = CreateBeside(check.path, tempPath);
  if (fd < 0) {
    Message(std::string(texts::kUnableToCreate) + check.path, Icon::Stop);
    AccountWhole();
    App().abortRequested = 1;
  }
  return fd;
}

// Puts a complete file beside its target in the target's place.
bool CommitTarget(const std::string& tempPath, const std::string& path) {
  if (::rename(tempPath.c_str(), path.c_str()) == 0) return true;
  std::fprintf(stderr, "trelvo: renaming over %s: %s\n", path.c_str(), std::strerror(errno));
  Message(std::string(texts::kUnableToReplace) + path, Icon::Stop);
  App().abortRequested = 1;
  return false;
}

bool WriteFailed() {
  Message(std::string(texts::kUnableToWrite), Icon::Stop);
  App().abortRequested = 1;
  Io().failed = true;
  return false;
}

// After a failed or aborted store: the partial file on the server goes,
// unless the server never took data (it then still holds its old file).
void DeletePartialRemote(const TransferJob& job, FtpHandle h, std::string_view name) {
  PartialFile& partial = Transfers().partial;
  partial = PartialFile::None;
  if (!Io().dataStarted) return;
  partial = PartialFile::Left;
  if (!StillConnected(h)) return;
  const TreeSection& sec = Sec(job.targetTree, job.targetSection);
  const std::string path = IsVmsHostType(sec.hostType)
                               ? VmsNewestVersionPath(App().trees[job.targetTree].path.view(), name)
                               : std::string(name);
  if (Seams().engine->ftp_delete(h, path.c_str()) == 0) partial = PartialFile::Deleted;
}

// The store of PutOneFile and StoreFromStaging, with its outcome handling.
bool Store(const TransferJob& job, std::string_view name, FtpSourceCallback source) {
  AppState& app = App();
  TransferState& t = Transfers();
  const TreeSection& target = Sec(job.targetTree, job.targetSection);
  const FtpHandle h = target.sessionHandle;
  const std::string host = target.displayName.str();
  const std::string remote(name);
  Io().dataStarted = false;
  BeginFileData(name);
  Seams().engine->ftp_set_type(h, app.transferType);
  const int result = Seams().engine->ftp_put(h, 0, remote.c_str(), source, nullptr);
  t.lastStoreResult = result;
  if (IsConnectionLost(result))
    LoseConnection(h, std::string(texts::kConnectionClosed), host, Icon::Stop);
  // A source that could not read ends the data early: the server then holds
  // a short file although it answered success.
  const bool ok = result == 0 && !Io().failed && !app.abortRequested;
  if (ok) {
    AddStatistics();
    return true;
  }
  if (result == 0 && Io().failed) t.lastStoreResult = -1;
  DeletePartialRemote(job, h, remote);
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

// ---- data callbacks ----

int DownloadSink(void*, char* buffer, int length) {
  if (App().abortRequested) return 0;
  Pump();
  if (length <= 0) return 0;
  if (!WriteAll(Io().fd, buffer, static_cast<std::size_t>(length))) {
    std::fprintf(stderr, "trelvo: writing a local file: %s\n", std::strerror(errno));
    WriteFailed();
    return 0;
  }
  Pump();
  Account(static_cast<std::uint64_t>(length));
  return length;
}

int StagingSink(void*, char* buffer, int length) {
  LocalIo& io = Io();
  if (!io.memory) return DownloadSink(nullptr, buffer, length);
  if (App().abortRequested) return 0;
  Pump();
  if (length <= 0) return 0;
  // The block grows in steps of 1024 bytes.
  const std::size_t need = io.block.size() + static_cast<std::size_t>(length);
  if (need > io.block.capacity()) io.block.reserve((need + 1023) / 1024 * 1024);
  io.block.insert(io.block.end(), buffer, buffer + length);
  Pump();
  Account(static_cast<std::uint64_t>(length));
  return length;
}

int UploadSource(void*, char* buffer, int length) {
  LocalIo& io = Io();
  if (App().abortRequested || io.failed) return 0;
  io.dataStarted = true;
  Pump();
  const long n = ReadSome(io.fd, buffer, static_cast<std::size_t>(length));
  Pump();
  if (n < 0) {
    std::fprintf(stderr, "trelvo: reading a local file: %s\n", std::strerror(errno));
    io.failed = true;
    return 0;
  }
  if (n > 0) Account(static_cast<std::uint64_t>(n));
  return static_cast<int>(n);
}

int StagingSource(void*, char* buffer, int length) {
  LocalIo& io = Io();
  if (!io.memory) return UploadSource(nullptr, buffer, length);
  if (App().abortRequested) return 0;
  io.dataStarted = true;
  Pump();
  const std::size_t n =
      std::min(io.block.size() - io.readPos, static_cast<std::size_t>(std::max(length, 0)));
  std::memcpy(buffer, io.block.data() + io.readPos, n);
  io.readPos += n;
  Pump();
  if (n > 0) Account(n);
  return static_cast<int>(n);
}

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
  bool result = false;
  auto check = CheckLocalTarget(folder, name, yesToAll, result);
  if (!check) return result;
  std::string tempPath;
  LocalIo& io = Io();
  io = LocalIo{};
  io.fd = CreateTarget(*check, tempPath);
  if (io.fd < 0) return false;

  BeginFileData(remoteName);
  Seams().engine->ftp_set_type(h, app.transferType);
  const std::string remote(remoteName);
  const int got = Seams().engine->ftp_get(h, remote.c_str(), DownloadSink, nullptr);
  t.failureReason = got != 0 ? Seams().engine->ftp_failure_reason() : std::string();
  if (IsConnectionLost(got))
    LoseConnection(h, std::string(texts::kConnectionClosed), host, Icon::Stop);
  bool ok = got == 0 && !io.failed;
  if (ok) AddStatistics();
  if (ok) SetReplacingMode(io.fd, check->path);
  CloseIo();
  if (ok && io.failed) ok = WriteFailed();
  if (ok && !app.abortRequested && CommitTarget(tempPath, check->path)) return true;
  RemoveQuietly(tempPath);
  // The file written beside the target goes; a file it was to replace stays.
  t.partial = t.progress.currentDone > 0 ? PartialFile::Deleted : PartialFile::None;
  if (!ok) AccountRest();
  return ok;
}

bool PutOneFile(const TransferJob& job, std::string& name, bool& yesToAll) {
  TransferState& t = Transfers();
  t.skipped = false;
  const TreeSection& src = Sec(job.sourceTree, job.sourceSection);
  const TreeSection& target = Sec(job.targetTree, job.targetSection);
  const std::string localPath = src.currentFolder.str() + name;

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
                                                target.displayName.view()));
    if (reply.answer == OverwriteAnswer::No) {
      AccountWhole();
      t.skipped = true;
      return true;
    }
    if (reply.answer == OverwriteAnswer::YesToAll) yesToAll = true;
    if (reply.answer != OverwriteAnswer::ChangeName) break;
    name = reply.newName;
  }

  LocalIo& io = Io();
  io = LocalIo{};
  io.fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (io.fd < 0) {
    Message(std::string(texts::kUnableToOpen) + localPath, Icon::Exclamation);
    AccountWhole();
    return false;
  }
  const bool ok = Store(job, name, UploadSource);
  CloseIo();
  return ok;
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
  SetReplacingMode(out, check->path);
  if (::close(out) != 0 && !writeFailed) {
    std::fprintf(stderr, "trelvo: closing %s: %s\n", tempPath.c_str(), std::strerror(errno));
    Message(std::string(texts::kUnableToWrite) + check->path, Icon::Stop);
    app.abortRequested = 1;
  }
  if (::close(in) != 0)
    std::fprintf(stderr, "trelvo: closing %s: %s\n", sourcePath.c_str(), std::strerror(errno));
  AccountRest();
  if (app.abortRequested || !CommitTarget(tempPath, check->path)) {
    RemoveQuietly(tempPath);
    t.partial = PartialFile::Deleted;
  }
  return true;
}

bool FetchToStaging(const TransferJob& job, std::string_view remoteName) {
  AppState& app = App();
  TransferState& t = Transfers();
  TransferProgress& p = t.progress;
  t.skipped = false;
  const TreeSection& src = Sec(job.sourceTree, job.sourceSection);
  const FtpHandle h = src.sessionHandle;
  const std::string host = src.displayName.str();
  LocalIo& io = Io();
  io = LocalIo{};
  io.memory = p.currentSize > 0 && p.currentSize <= kStagingMemoryLimit;
  const std::string staging = StagingFilePath();
  if (!io.memory) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(staging).parent_path(), ec);
    // The staging file holds another server's data: the user's alone.
    io.fd = ::open(staging.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (io.fd < 0) {
      Message(std::string(texts::kUnableToOpen) + staging, Icon::Stop);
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
  const int got = Seams().engine->ftp_get(h, remote.c_str(), StagingSink, nullptr);
  if (Seams().transferDialogs) t.setPane0("");
  if (IsConnectionLost(got)) {
    LoseConnection(h, std::string(texts::kConnectionClosed) + ":  " + host, kAppTitle,
                   Icon::Information);
  }
  if (got == 0 && !io.failed) {
    AddStatistics();
    return true;
  }
  AccountRest();
  io.block.clear();
  if (io.fd >= 0) {
    if (::ftruncate(io.fd, 0) != 0)
      std::fprintf(stderr, "trelvo: emptying %s: %s\n", staging.c_str(), std::strerror(errno));
    CloseIo();
    RemoveQuietly(staging);
  }
  return false;
}

bool StoreFromStaging(const TransferJob& job, std::string_view targetName) {
  LocalIo& io = Io();
  io.readPos = 0;
  io.failed = false;
  if (!io.memory && ::lseek(io.fd, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "trelvo: rewinding the staging file: %s\n", std::strerror(errno));
    io.failed = true;
  }
  const bool ok = Store(job, targetName, StagingSource);
  io.block.clear();
  io.block.shrink_to_fit();
  if (io.fd >= 0) {
    if (::ftruncate(io.fd, 0) != 0)
      std::fprintf(stderr, "trelvo: emptying the staging file: %s\n", std::strerror(errno));
    CloseIo();
    RemoveQuietly(StagingFilePath());
  }
  return ok;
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
