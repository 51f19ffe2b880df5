// The worker's side of the queue: one thread, one engine, a logged-in
// session on each server of its group, running one item after the other.
// The mutex is held while the queue's lists are read or changed, never
// while the engine, the runner or the owner's question run.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "queue/transfer_queue.h"

namespace trelvo::queue {
namespace {

using Clock = std::chrono::steady_clock;

// The server's reply to a worker that opens too many connections.
constexpr int kTooManyConnections = 421;
// Progress reaches the owner at most this often per item.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// The other names tried for a target under the "rename" rule.
constexpr int kMaxRenames = 1000;

// How one login ended, and what the worker then does: kTooMany lowers the group's limit, kLost
// requeues the item as a counted retry, and kRefused fails the item and every queued item of its
// group.
enum class Login { kOk, kTooMany, kLost, kRefused };

// rfind from position 0 matches only at the start, so the test is whether the last reply begins
// with "421".
bool SaysTooMany(const FtpEngine& engine) {
  return engine.lastReply().rfind(std::to_string(kTooManyConnections), 0) == 0;
}

// Opens the connection, logs in, sends the account on a 332 reply when one is set, then sets
// binary type. On kOk, handle is the open session. On any other result the connection is closed,
// handle is 0, and why holds the message for kLost and kRefused.
Login LogIn(FtpEngine& engine, const ServerConnection& server, FtpHandle& handle,
            std::string& why) {
  handle = engine.ftp_open_tls(0, server.host.c_str(), server.port, server.tls);
  if (!IsValidHandle(handle)) {
    handle = 0;
    if (SaysTooMany(engine)) return Login::kTooMany;
    why = "Unable to connect to " + server.key;
    if (!engine.lastReply().empty()) why += " (" + engine.lastReply() + ")";
    return Login::kLost;
  }
  // A server that answers 421 closes the connection at once, and the engine
  // may see the close before the reply: the trace tells which came.
  bool said421 = false;
  // The callback writes into the local said421 through its context pointer. The trace is removed
  // before this function returns, so the pointer never outlives the call.
  engine.ftp_set_trace(
      handle,
      [](void* context, const char* text, int length) {
        const std::string_view line(text, static_cast<std::size_t>(length));
        if (line.starts_with("421 ") || line.starts_with("421-"))
          *static_cast<bool*>(context) = true;
        return 0;
      },
      &said421);
  int r = engine.ftp_login(handle, server.user.c_str(), server.password.c_str());
  if (r == 332 && !server.account.empty()) r = engine.ftp_account(handle, server.account.c_str());
  if (r == 0) r = engine.ftp_set_type(handle, kTypeBinary);
  const bool tooMany = r == kTooManyConnections || said421 || SaysTooMany(engine);
  // The reply is read before ftp_close, so the refusal message quotes the login's answer whatever
  // the close leaves in lastReply.
  const std::string reply = engine.lastReply();
  engine.ftp_set_trace(handle, nullptr, nullptr);
  if (r == 0) return Login::kOk;
  engine.ftp_close(handle);
  handle = 0;
  if (tooMany) return Login::kTooMany;
  // A lost connection is retried later by the caller. Any other nonzero result counts as a
  // refusal.
  if (IsConnectionLost(r)) {
    why = "Connection to " + server.key + " lost during the login";
    return Login::kLost;
  }
  why = "Login to " + server.key + " refused" + (reply.empty() ? "" : ": " + reply);
  return Login::kRefused;
}

// "213 20261215073000" (MDTM, UTC) as seconds since 1970; 0 when unreadable.
std::int64_t ParseMdtm(const char* reply) {
  std::tm t{};
  // struct tm wants the year less 1900 and the month counted from 0, so both are converted after
  // the scan. timegm reads the fields as UTC.
  if (std::sscanf(reply, "213 %4d%2d%2d%2d%2d%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                  &t.tm_min, &t.tm_sec) != 6)
    return 0;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&t));
}

// The target as it is now: a local file, or a file on the target server.
FileFacts TargetFacts(const std::string& path, const WorkerSession& target) {
  // A local target is looked up with stat; a failed stat leaves it absent. A server target is
  // looked up with SIZE and MDTM, and either one succeeding marks it as existing; reply + 4 skips
  // the reply code and its space. A server that answers neither leaves the target absent, so it is
  // transferred.
  FileFacts facts;
  if (!target.engine) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      facts.exists = true;
      facts.size = st.st_size;
      facts.time = st.st_mtime;
    }
    return facts;
  }
  char reply[512];
  if (target.engine->ftp_quote(target.handle, ("SIZE " + path).c_str(), reply, sizeof reply) == 0) {
    facts.exists = true;
    facts.size = std::strtoll(reply + 4, nullptr, 10);
  }
  if (target.engine->ftp_quote(target.handle, ("MDTM " + path).c_str(), reply, sizeof reply) == 0) {
    facts.exists = true;
    facts.time = ParseMdtm(reply);
  }
  return facts;
}

}  // namespace

// askMutex_ lets one worker at a time put a question to the owner, and each waiting worker checks
// the rule again once its turn comes. nullopt means the rule is no longer kAsk or the queue is
// closing, and the caller then uses the current rule. Without an askExists hook the answer is the
// default: skip, not applied to all.
std::optional<ExistsAnswer> TransferQueue::ask(const ExistsQuestion& question) {
  std::lock_guard one(askMutex_);
  {
    // Another worker's answer may have become the rule meanwhile.
    Lock lock(mutex_);
    if (options_.existsRule != ExistsRule::kAsk || closing_) return std::nullopt;
  }
  ExistsAnswer answer = hooks_.askExists ? hooks_.askExists(question) : ExistsAnswer{};
  if (answer.choice == ExistsRule::kAsk) answer.choice = ExistsRule::kSkip;
  if (answer.applyToAll) {
    Lock lock(mutex_);
    options_.existsRule = answer.choice;
  }
  return answer;
}

// Runs with the lock held. Returns the first due item of the group in place order, marked running.
// When only items delayed by notBefore remain, it waits on wake_ (which releases the mutex) until
// the earliest is due or a notify comes, then scans again. Returns nullptr when the queue is
// closing or paused, when the group is over its limit, or when nothing of the group is queued.
TransferQueue::Entry* TransferQueue::claim(const std::string& groupKey, Lock& lock) {
  for (;;) {
    Group& g = group(groupKey);
    // Surplus workers leave this way. Example: the limit drops from 4 to 2 with 4 workers running;
    // claim returns nullptr while workers > limit, and each leaving worker lowers the count, so
    // two stay.
    if (closing_ || paused_ || g.workers > g.limit) return nullptr;
    Entry* next = nullptr;
    Clock::time_point earliest = Clock::time_point::max();
    const auto now = Clock::now();
    // In the order of their places: the first one due is the next.
    for (const auto& [place, e] : queued_) {
      if (!InGroup(e->item, groupKey) || !serversKnown(e->item)) continue;
      if (e->notBefore > now) {
        earliest = std::min(earliest, e->notBefore);
      } else {
        next = e;
        break;
      }
    }
    if (next) {
      next->item.state = ItemState::kRunning;
      next->item.rate = 0;
      // Flags left over from an earlier stop are cleared, so the new run is not stopped at once.
      next->stop = next->pauseOnStop = next->removeOnStop = false;
      changed(*next);
      return next;
    }
    if (earliest == Clock::time_point::max()) return nullptr;
    wake_.wait_until(lock, earliest);
  }
}

// Example with options_.retries 3: the first three counted losses requeue the item with retries 1,
// 2 and 3, and the fourth fails it with why. A requeued item is not claimed before retryDelay has
// passed.
void TransferQueue::requeue(Entry& e, bool countRetry, const std::string& why) {
  QueueItem& it = e.item;
  if (countRetry && it.retries >= options_.retries) {
    it.state = ItemState::kFailed;
    it.reason = why;
  } else {
    if (countRetry) ++it.retries;
    it.state = ItemState::kQueued;
    e.notBefore = Clock::now() + options_.retryDelay;
  }
  it.rate = 0;
  changed(e);
}

// The limit only goes down, to the number of workers logged in now (at least 1). Example: 3 logged
// in with a limit of 5 gives a limit of 3 and an event with count 3; 0 logged in with a limit of 1
// changes nothing. The event names the source key, or the target key when the source is local.
void TransferQueue::lowerLimit(const std::string& groupKey) {
  Group& g = group(groupKey);
  const int lowered = std::max(1, g.loggedIn);
  if (lowered >= g.limit) return;
  g.limit = lowered;
  QueueEvent event{EventKind::kLimitLowered, {}, groupKey.substr(0, groupKey.find('\n')), lowered};
  if (event.text.empty()) event.text = groupKey.substr(groupKey.find('\n') + 1);
  events_.post(std::move(event));
}

// Runs with the lock held after a run. An item removed during the run is erased only now. kStopped
// leaves resume set, so the next run continues the partial target, and the item becomes paused or
// queued by pauseOnStop.
void TransferQueue::finishRun(ItemId id, const RunResult& result, const std::string& groupKey) {
  Entry* e = find(id);
  if (!e) return;
  QueueItem& it = e->item;
  if (e->removeOnStop) {
    erase(id);
    removed(id);
    return;
  }
  switch (result.status) {
    case RunStatus::kDone:
      it.state = ItemState::kDone;
      it.reason = result.reason;
      it.resume = false;
      if (it.size >= 0) it.bytesDone = it.size;
      changed(*e);
      break;
    case RunStatus::kFailed:
      it.state = ItemState::kFailed;
      it.reason = result.reason;
      it.rate = 0;
      changed(*e);
      break;
    case RunStatus::kConnectionLost:
      it.resume = true;
      requeue(*e, true, result.reason.empty() ? "Connection lost" : result.reason);
      break;
    case RunStatus::kStopped:
      it.resume = true;
      it.state = e->pauseOnStop ? ItemState::kPaused : ItemState::kQueued;
      it.rate = 0;
      changed(*e);
      break;
  }
  e->stop = e->pauseOnStop = false;
}

// The rate counts only the bytes moved in this run, since startBytes is the first reported value
// (for a resumed run, the bytes kept). It divides them by the time since the run started. Example:
// 4000 bytes kept, 7000 bytes reported 1.5 s after the start gives 2000 bytes per second. false
// tells the runner to stop.
bool TransferQueue::reportProgress(ItemId id, std::int64_t bytes, std::int64_t startBytes,
                                   Clock::time_point started) {
  Lock lock(mutex_);
  Entry* e = find(id);
  if (!e) return false;
  e->item.bytesDone = bytes;
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (seconds > 0) e->item.rate = static_cast<double>(bytes - startBytes) / seconds;
  changed(*e);
  return !e->stop && !closing_;
}

// keys[0] is the source server and keys[1] the target server, empty for a local side. Sessions and
// the engine outlive single items: an item reuses the sessions its predecessors opened. The engine
// is made once, on the first login.
void TransferQueue::workerMain(std::string groupKey) {
  const auto cut = groupKey.find('\n');
  const std::string keys[2] = {groupKey.substr(0, cut), groupKey.substr(cut + 1)};
  std::unique_ptr<FtpEngine> engine;
  WorkerSession sessions[2];
  bool countedIn = false;
  int tooManyInARow = 0;

  auto logOut = [&] {
    for (WorkerSession& s : sessions) {
      if (s.handle) s.engine->ftp_close(s.handle);
      s = {};
    }
  };
  // loggedIn counts the workers holding sessions. lowerLimit sets the limit from it.
  auto leaveLoggedIn = [&] {  // caller holds the mutex
    if (countedIn) --group(groupKey).loggedIn;
    countedIn = false;
  };

  // The loop body starts with the mutex held, and every continue and the break keep this.
  Lock lock(mutex_);
  for (;;) {
    Entry* e = claim(groupKey, lock);
    if (!e) break;
    const ItemId id = e->item.id;
    // This is a copy, because the entry may change or be removed while the mutex is released.
    QueueItem item = e->item;
    const bool firstRun = !item.resume;
    ServerConnection servers[2];
    for (int i = 0; i < 2; ++i)
      if (!keys[i].empty()) servers[i] = servers_.at(keys[i]);
    lock.unlock();

    // Log in where not yet (or no longer) logged in.
    Login login = Login::kOk;
    std::string why;
    // Only missing sessions are opened. A login stops at the first side that fails.
    for (int i = 0; i < 2 && login == Login::kOk; ++i) {
      if (keys[i].empty() || sessions[i].handle) continue;
      if (!engine && hooks_.makeEngine) engine = hooks_.makeEngine();
      if (!engine) {
        login = Login::kRefused;
        why = "No engine for the transfer queue";
        break;
      }
      sessions[i].engine = engine.get();
      login = LogIn(*engine, servers[i], sessions[i].handle, why);
    }
    if (login != Login::kOk) {
      // Both sessions are closed even when one side logged in, so the next attempt starts clean.
      logOut();
      lock.lock();
      leaveLoggedIn();
      Entry* back = find(id);
      // The item was removed during the login, so there is nothing to put back.
      if (!back) continue;
      if (login == Login::kTooMany) {
        lowerLimit(groupKey);
        const bool alone = group(groupKey).workers <= 1;
        ++tooManyInARow;
        // Example with options_.retries 3: a lone worker fails the item on its fourth 421 in a
        // row. The count resets at the next successful login.
        if (alone && tooManyInARow > options_.retries) {
          back->item.state = ItemState::kFailed;
          back->item.reason = "The server refuses more connections (421)";
          changed(*back);
        } else {
          // Others logged in take it at once; the last worker tries again later.
          back->item.state = ItemState::kQueued;
          // A default time_point lies in the past, so workers already logged in can claim the item
          // at once.
          back->notBefore = alone ? Clock::now() + options_.retryDelay : Clock::time_point{};
          changed(*back);
          wake_.notify_all();
        }
      } else if (login == Login::kLost) {
        requeue(*back, true, why);
      } else {
        // A refused login refuses every item of these servers alike.
        for (Entry& x : entries_) {
          if (x.item.id != id && (x.item.state != ItemState::kQueued || !InGroup(x.item, groupKey)))
            continue;
          x.item.state = ItemState::kFailed;
          x.item.reason = why;
          changed(x);
        }
      }
      continue;
    }
    tooManyInARow = 0;
    // A group with two local sides makes no engine and is never counted as logged in.
    if (!countedIn && engine) {
      lock.lock();
      ++group(groupKey).loggedIn;
      countedIn = true;
      lock.unlock();
    }

    // The "file exists" rule, before the first run only: a later one
    // continues what the first began.
    bool resume = item.resume;
    if (firstRun) {
      lock.lock();
      // Overwriting asks nothing of the target: it is not looked up.
      const bool overwrite = options_.existsRule == ExistsRule::kOverwrite;
      lock.unlock();
      // The source is taken as existing, with the item's size and time. Under kOverwrite the
      // target stays FileFacts{} (absent), so DecideExists gives kTransfer.
      ExistsQuestion question{item, FileFacts{true, item.size, item.sourceTime},
                              overwrite ? FileFacts{} : TargetFacts(item.target, sessions[1])};
      lock.lock();
      // The rule is read under the mutex, because another worker's "apply to all" can change it.
      ExistsAction action = DecideExists(options_.existsRule, question.source, question.target);
      lock.unlock();
      if (action == ExistsAction::kAsk) {
        const auto answer = ask(question);
        lock.lock();
        // With nullopt, another worker's answer may have set the rule. If the rule is still kAsk,
        // the queue is closing and the item is skipped.
        const ExistsRule rule = answer ? answer->choice : options_.existsRule;
        lock.unlock();
        action = DecideExists(rule == ExistsRule::kAsk ? ExistsRule::kSkip : rule, question.source,
                              question.target);
      }
      if (action == ExistsAction::kRename) {
        std::string other;
        // The names " (2)" to " (1000)" are tried in turn, each looked up on the target. When none
        // is free, the item is skipped.
        for (int n = 2; n <= kMaxRenames && other.empty(); ++n) {
          std::string candidate = RenamedPath(item.target, n);
          if (!TargetFacts(candidate, sessions[1]).exists) other = std::move(candidate);
        }
        if (other.empty()) {
          action = ExistsAction::kSkip;
        } else {
          item.target = std::move(other);
          action = ExistsAction::kTransfer;
        }
      }
      if (action == ExistsAction::kSkip) {
        lock.lock();
        if (Entry* s = find(id)) {
          // A skip ends as Done with a reason, not as Failed.
          s->item.state = ItemState::kDone;
          s->item.reason = "Skipped: the target exists";
          changed(*s);
        }
        continue;
      }
      resume = action == ExistsAction::kResume;
      lock.lock();
      // The renamed target is written back, so the owner and the store see the name really used.
      if (Entry* r = find(id); r && r->item.target != item.target) {
        r->item.target = item.target;
        changed(*r);
      }
      lock.unlock();
    }

    RunRequest request{item, sessions[0], sessions[1], resume, {}};
    const auto started = Clock::now();
    auto lastEvent = Clock::time_point{};
    std::int64_t startBytes = -1;
    // Within 200 ms of the last event, the callback only checks the stop flags under the mutex and
    // posts nothing. Otherwise reportProgress stores the progress and posts it.
    request.progress = [&](std::int64_t bytes) {
      if (startBytes < 0) startBytes = bytes;
      const auto now = Clock::now();
      if (now - lastEvent < kProgressInterval) {
        Lock check(mutex_);
        const Entry* x = find(id);
        return x && !x->stop && !closing_;
      }
      lastEvent = now;
      return reportProgress(id, bytes, startBytes, started);
    };
    RunResult result =
        hooks_.run ? hooks_.run(request) : RunResult{RunStatus::kFailed, "No runner"};
    // After a lost session both sessions are closed, so the next item logs in again. The worker
    // also stops counting as logged in.
    if (result.status == RunStatus::kConnectionLost) logOut();
    lock.lock();
    if (result.status == RunStatus::kConnectionLost) leaveLoggedIn();
    finishRun(id, result, groupKey);
  }
  // Still holding the mutex: this worker is no longer counted.
  --group(groupKey).workers;
  leaveLoggedIn();
  lock.unlock();
  logOut();
  // The engine is destroyed without the mutex held, after its sessions are closed.
  engine.reset();
  lock.lock();
  finishedThreads_.insert(std::this_thread::get_id());
  // Items may have come in while this worker was leaving.
  kick();
}

}  // namespace trelvo::queue
