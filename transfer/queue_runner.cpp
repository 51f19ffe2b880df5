#include "transfer/queue_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "transfer/file_copy.h"

namespace trelvo {
namespace {

using queue::Direction;
using queue::RunRequest;
using queue::RunResult;
using queue::RunStatus;

// The queue's progress and stop, as the copy core asks for them.
class ItemProgress : public CopyProgress {
 public:
  explicit ItemProgress(RunRequest& request) : request_(request) {}
  void moved(std::uint64_t done, std::uint64_t) override {
    if (request_.progress && !request_.progress(static_cast<std::int64_t>(done))) stop_ = true;
  }
  bool stopNow() override { return stop_; }

 private:
  RunRequest& request_;
  bool stop_ = false;
};

std::string EngineWords(FtpEngine& engine, int result) {
  if (std::string why = engine.ftp_failure_reason(); !why.empty()) return why;
  if (std::string reply = engine.lastReply(); !reply.empty()) return reply;
  return "the server answered " + std::to_string(result);
}

RunResult ResultOf(const CopyResult& copy, FtpEngine& engine, const std::string& localPath) {
  switch (copy.end) {
    case CopyEnd::kDone:
      return {RunStatus::kDone, copy.startedOver};
    case CopyEnd::kStopped:
      return {RunStatus::kStopped, {}};
    case CopyEnd::kConnectionLost:
      return {RunStatus::kConnectionLost, "Connection lost"};
    case CopyEnd::kLocalFailed:
      return {RunStatus::kFailed, localPath + ": " + std::strerror(copy.localError)};
    case CopyEnd::kServerFailed:
      break;
  }
  return {RunStatus::kFailed, EngineWords(engine, copy.engineResult)};
}

// What the item knows of its server file: the listing's size and exact
// time, and the time asked (MDTM) when the download is to keep it and the
// listing gave none. A kept partial is continued by what the server says
// now (SIZE, MDTM): the listing may be older than the partial, and a part
// of an older file must not take the rest of a newer one.
RemoteFacts FactsOf(const queue::QueueItem& item, FtpEngine& engine, FtpHandle h, bool keepTimes,
                    bool mayResume) {
  RemoteFacts listed;
  if (item.size >= 0) listed.size = static_cast<std::uint64_t>(item.size);
  if (item.sourceTime != 0) listed.modified = item.sourceTime;
  if (mayResume && ::access(PartialInfoPath(item.target).c_str(), F_OK) == 0) {
    RemoteFacts now = AskRemoteFacts(engine, h, item.source, kTypeBinary);
    if (!now.size) now.size = listed.size;
    if (!now.modified) now.modified = listed.modified;
    return now;
  }
  if (!listed.modified && keepTimes) {
    const ServerFeatures f = engine.ftp_features(h);
    std::int64_t modified = 0;
    if ((!f.asked || f.mdtm) && engine.ftp_modtime(h, item.source.c_str(), modified) == 0)
      listed.modified = modified;
  }
  return listed;
}

RunResult Download(RunRequest& r, const QueueRunnerOptions& options) {
  FtpEngine& engine = *r.source.engine;
  DownloadRequest d;
  d.remoteName = r.item.source;
  d.target = r.item.target;
  d.listedSize = r.item.size > 0 ? static_cast<std::uint64_t>(r.item.size) : 0;
  // A part a stopped download kept is continued where no file stands at
  // the target, as a single download does; a target there is continued
  // only when the queue says so.
  std::error_code absent;
  d.resume = r.resume || !std::filesystem::exists(d.target, absent);
  d.facts = FactsOf(r.item, engine, r.source.handle, options.keepTimes, d.resume);
  CopyOptions copy;
  copy.keepTimes = options.keepTimes;
  copy.recordLate = true;
  ItemProgress progress(r);
  return ResultOf(DownloadFile(engine, r.source.handle, d, copy, progress), engine, d.target);
}

RunResult Upload(RunRequest& r, const QueueRunnerOptions& options) {
  FtpEngine& engine = *r.target.engine;
  const FtpHandle h = r.target.handle;
  UploadRequest u;
  u.localPath = r.item.source;
  u.remoteName = r.item.target;
  if (r.resume) {
    // The server's copy so far: what a resume does not send again.
    std::uint64_t have = 0;
    if (engine.ftp_set_type(h, kTypeBinary) == 0 &&
        engine.ftp_size(h, u.remoteName.c_str(), have) == 0)
      u.resumeFrom = have;
  }
  CopyOptions copy;
  copy.keepTimes = options.keepTimes;
  ItemProgress progress(r);
  return ResultOf(UploadFile(engine, h, u, copy, progress), engine, u.localPath);
}

// The pairs of servers that refused a direct copy, shared by the workers:
// their later files go through this machine at once.
class RefusedPairs {
 public:
  bool has(const std::string& pair) {
    std::lock_guard lock(mutex_);
    return pairs_.count(pair) != 0;
  }
  void add(const std::string& pair) {
    std::lock_guard lock(mutex_);
    pairs_.insert(pair);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> pairs_;
};

// Directly between the servers; where either refuses, through a staging
// file here: the download keeps its part there, so a lost connection
// resumes it on the next run.
RunResult BetweenServers(RunRequest& r, const QueueRunnerOptions& options, RefusedPairs& refused) {
  FtpEngine& engine = *r.source.engine;
  const std::string pair = r.item.sourceServer + '\n' + r.item.targetServer;
  if (!refused.has(pair) && engine.ftp_set_type(r.source.handle, kTypeBinary) == 0 &&
      engine.ftp_set_type(r.target.handle, kTypeBinary) == 0) {
    const int direct = engine.ftp_transfer_between(r.source.handle, r.target.handle, 0,
                                                   r.item.source.c_str(), r.item.target.c_str());
    if (direct == 0) {
      if (r.progress && r.item.size >= 0) r.progress(r.item.size);
      return {RunStatus::kDone, {}};
    }
    if (IsConnectionLost(direct)) return {RunStatus::kConnectionLost, "Connection lost"};
    refused.add(pair);
  }
  std::string folder = options.stagingFolder;
  if (folder.empty()) folder = std::filesystem::temp_directory_path().string();
  // One staging name per item, so a resumed run finds the part it kept.
  const std::string staging =
      folder + "/.trelvo-queue-" + std::to_string(::getuid()) + "-" + std::to_string(r.item.id);
  RunRequest down = r;
  down.item.target = staging;
  down.target = {};
  RunResult got = Download(down, options);
  if (got.status != RunStatus::kDone) return got;
  RunRequest up = r;
  up.item.source = staging;
  up.source = {};
  up.resume = false;
  RunResult sent = Upload(up, options);
  if (::unlink(staging.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "trelvo: removing %s: %s\n", staging.c_str(), std::strerror(errno));
  return sent;
}

// A local file into another local folder, by the folder copy's own rules
// (written beside the target, renamed over it).
RunResult LocalCopy(RunRequest& r) {
  namespace fs = std::filesystem;
  const fs::path source(r.item.source);
  const fs::path target(r.item.target);
  FolderCopyPlan plan;
  plan.source = FolderEnd::Local(source.parent_path().string());
  plan.target = FolderEnd::Local(target.parent_path().string());
  PlannedFile file;
  file.sourceFolder = plan.source.folder;
  file.sourceName = source.filename().string();
  file.targetFolder = plan.target.folder;
  file.targetName = target.filename().string();
  plan.files.push_back(file);
  if (r.progress && !r.progress(0)) return {RunStatus::kStopped, {}};
  const CopyRunOutcome out = RunFolderCopyPlan(plan, {});
  if (!out.failures.empty()) return {RunStatus::kFailed, out.failures.front().reason};
  if (r.progress) r.progress(static_cast<std::int64_t>(out.bytesCopied));
  return {RunStatus::kDone, {}};
}

// A file's full path at an end: a VMS file name follows its folder's "]"
// ("DISK:[A.B]" and "F.TXT;2" give "DISK:[A.B]F.TXT;2"); JoinFolderPath
// would make it a folder.
std::string FilePath(const FolderEnd& end, const std::string& folder, const std::string& name) {
  if (end.remote && IsVmsHostType(end.hostType)) return folder + name;
  return JoinFolderPath(end, folder, name);
}

}  // namespace

QueuedFolderCopy QueueFolderCopy(const FolderCopyPlan& plan, const CopySessions& sessions,
                                 const QueueEnds& ends, const std::int32_t* abortFlag) {
  QueuedFolderCopy out;
  std::set<std::string> missing;
  CreatePlanFolders(plan, sessions, abortFlag, out.folders, missing);
  Direction direction = Direction::kLocalCopy;
  if (plan.source.remote && plan.target.remote) {
    direction = Direction::kServerToServer;
  } else if (plan.source.remote) {
    direction = Direction::kDownload;
  } else if (plan.target.remote) {
    direction = Direction::kUpload;
  }
  for (const PlannedFile& file : plan.files) {
    queue::QueueItem item;
    item.direction = direction;
    item.sourceServer = plan.source.remote ? ends.sourceServer : std::string();
    item.targetServer = plan.target.remote ? ends.targetServer : std::string();
    item.source = FilePath(plan.source, file.sourceFolder, file.sourceName);
    item.target = FilePath(plan.target, file.targetFolder, file.targetName);
    if (missing.count(file.targetFolder) || out.folders.connectionLost) {
      out.folders.failures.push_back({item.target, "its folder could not be created"});
      continue;
    }
    if (file.size) item.size = static_cast<std::int64_t>(*file.size);
    if (file.modified) item.sourceTime = static_cast<std::int64_t>(*file.modified);
    out.items.push_back(std::move(item));
  }
  return out;
}

queue::ItemRunner MakeQueueRunner(QueueRunnerOptions options) {
  auto refused = std::make_shared<RefusedPairs>();
  return [options = std::move(options), refused](RunRequest& r) -> RunResult {
    switch (r.item.direction) {
      case Direction::kDownload:
        if (!r.source.engine) break;
        return Download(r, options);
      case Direction::kUpload:
        if (!r.target.engine) break;
        return Upload(r, options);
      case Direction::kServerToServer:
        if (!r.source.engine) break;
        return BetweenServers(r, options, *refused);
      case Direction::kLocalCopy:
        return LocalCopy(r);
    }
    return {RunStatus::kFailed, "No connection to the server"};
  };
}

}  // namespace trelvo
