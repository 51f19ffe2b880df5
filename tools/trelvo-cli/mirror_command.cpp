/*
 * Parses the words of the mirror command and runs the copy. The session's host type and current
 * folder are learned first, and both ends are resolved to full paths. The source tree is planned
 * on the session itself, and QueueFolderCopy turns the plan into queue items. A TransferQueue then
 * copies them on workers with their own engines. The owner's loop waits on Wakeup, which the
 * queue's notify hook posts, drains events into MirrorProgress, redraws, pumps and checks the stop
 * flag. After each step that can move the session, it is sent back to its starting folder.
 */
#include "mirror_command.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "engine/known_certificates.h"
#include "model/host_types.h"
#include "queue/transfer_queue.h"
#include "session/connection_manager.h"
#include "session/folder_navigation.h"
#include "transfer/folder_walk.h"
#include "transfer/queue_runner.h"

namespace trelvo::cli {
namespace {

using Clock = std::chrono::steady_clock;

// On a terminal the line is rewritten in place five times a second; otherwise a new line is
// written at most once a second, so a log is not flooded.
constexpr auto kTerminalRedraw = std::chrono::milliseconds(200);
constexpr auto kPlainLineEvery = std::chrono::seconds(1);
// The workers' news is taken at most this often: woken for every event, the
// owner would take turns with the workers for the queue's lock file by file.
constexpr auto kNewsEvery = std::chrono::milliseconds(10);
// One key names both the single server given to setServer and both ends passed to QueueFolderCopy,
// so every queued item is run against that server.
constexpr const char* kServerKey = "server";

// The server's folder `path` (as typed) as its PWD reply names it; the
// session goes back to `home` after. Nothing when it cannot be entered.
std::optional<PwdReading> ServerFolder(const MirrorContext& c, const std::string& path,
                                       const std::string& home) {
  FtpEngine& engine = *c.engine;
  // An empty path reads the current folder without moving. When the change of folder fails,
  // nothing has moved, so there is no way back to take.
  if (!path.empty() && engine.ftp_chdir(c.handle, path.c_str()) != 0) return std::nullopt;
  char reply[kPwdReplyBuffer] = {};
  const int r = engine.ftp_pwd(c.handle, reply, sizeof reply);
  // Forces a terminator whatever ftp_pwd left in the buffer.
  reply[sizeof reply - 1] = '\0';
  // The way back to `home` is taken before `r` is checked, so a failed PWD does not leave the
  // session inside `path`. With either string empty the session stays where it is.
  if (!path.empty() && !home.empty()) engine.ftp_chdir(c.handle, home.c_str());
  if (r != 0) return std::nullopt;
  return ReadPwdReply(reply, c.hostType, c.separator);
}

// The session's host type as the walk needs it: the section's, or where
// the command line did not tell it, the server's SYST answer (UNIX when
// that says nothing known).
int KnownHostType(const MirrorContext& c, char& separator) {
  separator = c.separator;
  // A type set for the section is kept as it is, with the context's separator.
  if (c.hostType != HOST_AUTODETECT) return c.hostType;
  char reply[kSystReplyBuffer] = {};
  int type = HOST_UNIX;
  if (c.engine->ftp_quote(c.handle, "SYST", reply, sizeof reply) == 0) {
    reply[sizeof reply - 1] = '\0';
    type = HostTypeFromSystReply(reply);
    // A negative result and these two types fall back to UNIX. If the SYST command itself fails,
    // the type stays UNIX.
    if (type < 0 || type == HOST_ULTRIX || type == HOST_TEMPLATE) type = HOST_UNIX;
  }
  // DOS and Windows NT servers get a backslash; every other type, including the fallback, gets
  // '/'.
  separator = type == HOST_FTP_DOS || type == HOST_WINDOWS_NT ? '\\' : '/';
  return type;
}

// The last name in `path`, ignoring trailing separators: "/pub/data/" gives "data".
std::string LastName(const std::string& path) {
  std::filesystem::path p(path);
  while (!p.empty() && p.filename().empty()) p = p.parent_path();
  std::string name = p.filename().string();
  // "." and ".." give an empty name, so callers pick their own default instead.
  return name == "." || name == ".." ? std::string() : name;
}

// Counts what the workers report, and draws the progress line.
class MirrorProgress {
 public:
  // Whether stderr is a terminal decides between one line redrawn in place and a plain line per
  // report.
  MirrorProgress(std::size_t files, std::int64_t bytes)
      : terminal_(::isatty(STDERR_FILENO) == 1), files_(files), bytes_(bytes) {}

  void take(const queue::QueueEvent& e) {
    if (e.kind != queue::EventKind::kChanged && e.kind != queue::EventKind::kAdded) return;
    // Counts are keyed by item, so every event replaces that item's count and none is added twice.
    std::int64_t& b = done_[e.item.id];
    b = e.item.bytesDone;
    // A finished item counts its full size when that size is known (size >= 0).
    if (e.item.state == queue::ItemState::kDone && e.item.size >= 0) b = e.item.size;
    // A set, so repeated Done events for one item count once.
    if (e.item.state == queue::ItemState::kDone) finished_.insert(e.item.id);
  }

  void draw(bool force) {
    const auto now = Clock::now();
    // `force` skips the throttle. drawn_ starts at the clock's epoch, so the first call always
    // draws.
    if (!force && now - drawn_ < (terminal_ ? kTerminalRedraw : kPlainLineEvery)) return;
    drawn_ = now;
    std::string line = "Files " + std::to_string(finished_.size()) + " of " +
                       std::to_string(files_) + ", " + std::to_string(bytes()) + " of " +
                       std::to_string(bytes_) + " bytes";
    if (terminal_) {
      // CR returns to the start of the line and ESC [K clears what an earlier, longer line left
      // behind.
      line = "\r" + line + "\033[K";
      shown_ = true;
    } else {
      line += "\n";
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }

  void erase() {
    // Clears the line only if a terminal line was drawn, and marks it as gone.
    if (!std::exchange(shown_, false)) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

  std::size_t finished() const { return finished_.size(); }
  std::int64_t bytes() const {
    std::int64_t sum = 0;
    for (const auto& [id, b] : done_) sum += b;
    return sum;
  }

 private:
  bool terminal_;
  bool shown_ = false;
  std::size_t files_;
  std::int64_t bytes_;
  std::map<queue::ItemId, std::int64_t> done_;
  std::set<queue::ItemId> finished_;
  Clock::time_point drawn_{};
};

// Wakes the owner's loop as soon as the workers have news.
struct Wakeup {
  // Guards `pending`. Because the predicate reads it, a post made before wait() is not lost.
  std::mutex mutex;
  std::condition_variable cv;
  bool pending = false;

  void post() {
    {
      std::lock_guard lock(mutex);
      pending = true;
    }
    cv.notify_one();
  }
  // Returns on a post or after `most`, whichever comes first. It clears `pending`, so the next
  // wait blocks until news arrives.
  void wait(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, most, [this] { return pending; });
    pending = false;
  }
};

}  // namespace

// -R, -c and -P are recognised anywhere. An unknown dash word is an error only before the first
// name; after it, it is taken as a name. Example: "-P 4 pub" gives 4 connections from "pub", and
// "-P4" works the same way.
std::optional<MirrorRequest> ReadMirrorWords(const std::vector<std::string>& words,
                                             std::string& error) {
  MirrorRequest r;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-R") {
      r.upload = true;
    } else if (w == "-c") {
      r.resume = true;
    } else if (w == "-P" || (w.starts_with("-P") && w.size() > 2)) {
      // "-P" as the last word leaves `n` empty, which fails the digit check below.
      std::string n = w.size() > 2 ? w.substr(2) : (i + 1 < words.size() ? words[++i] : "");
      // At most two digits, so stoi cannot overflow; "007" is rejected.
      const bool digits =
          !n.empty() && n.size() <= 2 && n.find_first_not_of("0123456789") == std::string::npos;
      const int count = digits ? std::stoi(n) : 0;
      if (count < queue::kMinWorkers || count > queue::kMaxWorkers) {
        error = "mirror: -P takes 1 to 10 connections";
        return std::nullopt;
      }
      r.connections = count;
    } else if (w.size() > 1 && w[0] == '-' && names.empty()) {
      error = "mirror: unknown option " + w;
      return std::nullopt;
    } else {
      names.push_back(w);
    }
  }
  // One name (the source) or two (source and target); any other count is a usage error.
  if (names.empty() || names.size() > 2) {
    error = "Usage: mirror [-c] [-P N] REMOTE [LOCAL] | mirror -R [-c] [-P N] LOCAL [REMOTE]";
    return std::nullopt;
  }
  r.from = names[0];
  if (names.size() == 2) r.to = names[1];
  return r;
}

bool RunMirror(const MirrorRequest& request, const MirrorContext& session) {
  // A copy of the session, with its host type resolved.
  MirrorContext c = session;
  c.hostType = KnownHostType(session, c.separator);
  auto note = [&](const std::string& line) {
    if (c.note) c.note(line);
  };
  const auto started = Clock::now();
  std::optional<SessionLogin> login = c.engine->sessionLogin(c.handle);
  if (!login) {
    note("mirror: the session's login cannot be used by more connections");
    return false;
  }
  // An empty path reads the current folder without leaving it; that folder is the one the session
  // keeps returning to.
  const std::optional<PwdReading> home = ServerFolder(c, "", "");
  if (!home) {
    note("mirror: the server's current folder is not known");
    return false;
  }
  *c.stop = 0;

  // Both ends, in full.
  FolderEnd source;
  FolderEnd target;
  std::error_code error;
  if (!request.upload) {
    // The remote source is entered and spelled as the server's PWD reply gives it, and the session
    // goes back to `home`.
    const auto folder = ServerFolder(c, request.from, home->path);
    if (!folder) {
      note("mirror: " + VisibleName(request.from) + ": no such folder on the server");
      return false;
    }
    std::string local = request.to;
    // Without a local name, the server folder's last name is used in the process's current folder,
    // or "." when it has none.
    if (local.empty()) local = LastName(folder->path).empty() ? "." : LastName(folder->path);
    source = FolderEnd::Remote(folder->path, c.hostType, c.separator);
    target = FolderEnd::Local(std::filesystem::absolute(local, error).lexically_normal().string());
  } else {
    const std::filesystem::path local =
        std::filesystem::absolute(request.from, error).lexically_normal();
    if (!std::filesystem::is_directory(local, error)) {
      note("mirror: " + VisibleName(request.from) + ": no such local folder");
      return false;
    }
    std::string remote = request.to;
    if (remote.empty()) remote = LastName(local.string());
    const FolderEnd here = FolderEnd::Remote(home->path, c.hostType, c.separator);
    // An empty or "." target stands for the session's own folder. A name starting with '/' is used
    // as given, and any other name is joined to that folder.
    if (remote.empty() || remote == ".") {
      remote = home->path;
    } else if (remote[0] != '/') {
      remote = JoinFolderPath(here, home->path, remote);
    }
    source = FolderEnd::Local(local.string());
    target = FolderEnd::Remote(remote, c.hostType, c.separator);
  }
  // Normalising "a/b/." gives "a/b/", so a trailing '/' on a local target is trimmed; a lone "/"
  // is kept.
  if (!target.remote && target.folder.size() > 1 && target.folder.back() == '/')
    target.folder.pop_back();

  WalkOptions walk;
  walk.abortFlag = c.stop;
  const FolderCopyPlan plan = source.remote
                                  ? PlanRemoteFolderCopy(*c.engine, c.handle, source, target, walk)
                                  : PlanLocalFolderCopy(source, target, walk);
  // Walking the server tree may leave the session in another folder.
  if (source.remote) c.engine->ftp_chdir(c.handle, home->path.c_str());
  for (const RefusedEntry& refused : plan.refused) note("mirror: " + RefusedEntryText(refused));
  // A read error, any refused entry or an abort makes the result false, but whatever was planned
  // is still copied.
  bool ok = plan.result == 0 && plan.refused.empty() && !plan.aborted;
  if (plan.result != 0)
    note("mirror: " + VisibleName(source.folder) + " could not be read in full");

  // Only a remote end gets the session's handle; a local end gets 0.
  CopySessions sessions{c.engine, source.remote ? c.handle : 0, target.remote ? c.handle : 0};
  QueuedFolderCopy queued = QueueFolderCopy(plan, sessions, {kServerKey, kServerKey}, c.stop);
  // Making the target's folders on the server may move the session.
  if (target.remote) c.engine->ftp_chdir(c.handle, home->path.c_str());
  for (const CopyFailure& f : queued.folders.failures)
    note("mirror: " + VisibleName(f.item) + ": " + f.reason);
  if (!queued.folders.failures.empty()) ok = false;

  std::int64_t totalBytes = 0;
  for (const queue::QueueItem& item : queued.items)
    totalBytes += std::max<std::int64_t>(item.size, 0);
  MirrorProgress progress(queued.items.size(), totalBytes);
  Wakeup wakeup;

  queue::QueueOptions options;
  options.workersPerServer = request.connections;
  // -c: a target of the source's size is whole already, a shorter one is
  // continued. Otherwise every file is copied again.
  options.existsRule = request.resume ? queue::ExistsRule::kResume : queue::ExistsRule::kOverwrite;
  queue::QueueHooks hooks;
  const VossikSettings settings = c.engine->settings();
  // The settings are captured by value, and each call builds a separate engine for a worker.
  hooks.makeEngine = [settings]() -> std::unique_ptr<FtpEngine> {
    // The session's time-outs, CA file and fingerprint; a certificate that
    // does not verify is trusted only through the known-certificates file:
    // no worker asks.
    auto engine = std::make_unique<VossikEngine>(settings);
    engine->setKnownCertificatesFile(vossik::KnownCertificatesPath());
    engine->setCertificateQuestion(
        [](const vossik::CertificateQuestion&) { return vossik::CertificateChoice::kRefuse; });
    return engine;
  };
  QueueRunnerOptions runner;
  runner.keepTimes = c.keepTimes;
  hooks.run = MakeQueueRunner(runner);
  hooks.notify = [&wakeup] { wakeup.post(); };

  std::vector<queue::QueueItem> failed;
  bool stopped = false;
  {
    // The queue lives only in this block; its failures are copied out before it goes away.
    queue::TransferQueue q(options, std::move(hooks));
    queue::ServerConnection server;
    server.key = kServerKey;
    server.host = login->host;
    server.port = login->port;
    server.user = login->user;
    server.password = login->password;
    server.account = login->account;
    server.tls = login->tls;
    q.setServer(std::move(server));
    for (queue::QueueItem& item : queued.items) q.add(std::move(item));
    while (!q.idle()) {
      // Waits up to 100 ms for news, then sleeps for kNewsEvery so that more events gather before
      // the drain.
      wakeup.wait(std::chrono::milliseconds(100));
      std::this_thread::sleep_for(kNewsEvery);
      for (const queue::QueueEvent& e : q.drain()) progress.take(e);
      progress.draw(false);
      // The pump is where Ctrl+C can set the stop flag.
      if (c.pump) c.pump();
      if (*c.stop) {
        stopped = true;
        break;
      }
    }
    // Picks up events left after the loop's last turn.
    for (const queue::QueueEvent& e : q.drain()) progress.take(e);
    // A stopped run gets no final forced line.
    if (!stopped) progress.draw(true);
    progress.erase();
    failed = q.failed();
  }
  for (const queue::QueueItem& item : failed)
    note("mirror: " + VisibleName(item.target) + ": " + item.reason);
  if (stopped) note("mirror: stopped");

  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  char summary[256];
  // The summary is written whether or not the run succeeded.
  std::snprintf(summary, sizeof summary, "Mirror: %zu of %zu files copied, %lld bytes in %.2f s\n",
                progress.finished(), plan.files.size(), static_cast<long long>(progress.bytes()),
                seconds);
  if (c.output) c.output(summary);
  // Finished files are compared with the plan's file count, not the queued items, so any planned
  // file that was never queued makes the result false.
  return ok && !stopped && failed.empty() && progress.finished() == plan.files.size();
}

}  // namespace trelvo::cli
