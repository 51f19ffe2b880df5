// The transfer queue: items (a file each) run by worker connections.
//
// The owner (the window's queue pane, trelvo-cli mirror) adds items, orders
// and pauses them from its own thread, and drains the queue's events there.
// Workers run on threads of their own, each with its own engine (made by the
// engine factory on the worker's thread) and its own control connections,
// logged in with the ServerConnection given for the item's servers; they
// reach nothing process-wide. Workers are per server (per pair of servers
// for a server-to-server copy; local copies have their own): up to
// workersPerServer of them while that server has items waiting, none once
// it has no more.
//
// Failures: a run that loses its connection is repeated `retries` times
// after `retryDelay`, resuming the partial target; a 421 reply to a worker's
// login ("too many connections") lowers that server's number of workers to
// those logged in (at least one, which tries again after the delay); a
// target that exists goes by the queue's ExistsRule, asked of the owner
// (once, when the answer applies to all).
//
// Persistence: with a store, every change is written as the owner drains
// the events, and restore() brings the stored items back, the queue paused.
// Passwords never reach the store.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine_interface/ftp_engine.h"
#include "queue/exists_rule.h"
#include "queue/item_runner.h"
#include "queue/queue_events.h"
#include "queue/queue_item.h"
#include "queue/queue_store.h"

namespace trelvo::queue {

constexpr int kMinWorkers = 1;
constexpr int kMaxWorkers = 10;

struct QueueOptions {
  int workersPerServer = 2;  // kMinWorkers..kMaxWorkers
  std::chrono::milliseconds retryDelay{5000};
  int retries = 2;
  ExistsRule existsRule = ExistsRule::kAsk;
};

struct QueueHooks {
  // A new engine for a worker, called on that worker's thread (the engine
  // belongs to it). It must reach nothing of the window: no idle hook that
  // pumps the program's events, no certificate question (a certificate
  // that does not verify is trusted by the known-certificates file or a
  // fingerprint, or refused).
  std::function<std::unique_ptr<FtpEngine>()> makeEngine;
  ItemRunner run;
  // Events wait to be drained (see EventChannel); called on any thread,
  // with the queue locked: it only posts a call of drain() to the owner's
  // thread and never calls the queue itself.
  std::function<void()> notify;
  // The "file exists" question, called on a worker thread and waited for;
  // one question at a time. Without it, kAsk skips the item. The owner
  // answers every question before it destroys the queue.
  std::function<ExistsAnswer(const ExistsQuestion&)> askExists;
};

class TransferQueue {
 public:
  TransferQueue(QueueOptions options, QueueHooks hooks, QueueStore* store = nullptr);
  // Stops the running items (they stay queued, to be resumed) and waits for
  // the workers to log out.
  ~TransferQueue();
  TransferQueue(const TransferQueue&) = delete;
  TransferQueue& operator=(const TransferQueue&) = delete;

  // The login for a server key; items of a server without one wait.
  void setServer(ServerConnection connection);
  void forgetServer(const std::string& key);

  // Appends an item (queued, or paused while the queue is); its id.
  ItemId add(QueueItem item);
  // Removes an item from any list; a running one is stopped first.
  bool remove(ItemId id);
  // A failed or done item back to the end of the queue, run from its start.
  bool retry(ItemId id);
  bool moveUp(ItemId id);
  bool moveDown(ItemId id);
  // Holds a queued or running item (a running one stops, to be resumed);
  // resumeItem queues it again.
  bool pauseItem(ItemId id);
  bool resumeItem(ItemId id);
  // The whole queue: no item starts while paused, and running ones stop
  // (queued again, to be resumed).
  void pause();
  void resume();
  bool paused() const;

  // Workers per server, kMinWorkers..kMaxWorkers (out of range is clamped);
  // also lifts what 421 replies lowered.
  void setWorkersPerServer(int count);
  int workersPerServer() const;
  // The workers a server may have now (lowered by 421 replies).
  int workerLimit(const std::string& serverKey) const;
  void setExistsRule(ExistsRule rule);
  ExistsRule existsRule() const;

  // The queue (queued, running and paused items, in order), and the lists
  // of failed and done items.
  std::vector<QueueItem> items() const;
  std::vector<QueueItem> failed() const;
  std::vector<QueueItem> done() const;
  std::optional<QueueItem> item(ItemId id) const;
  // How many items are in each state, all at one moment (the lists above,
  // read one after the other, may see an item move between them).
  struct Counts {
    std::size_t queued = 0;  // queued or paused
    std::size_t running = 0;
    std::size_t done = 0;
    std::size_t failed = 0;
  };
  Counts counts() const;
  // Nothing queued that could run, nothing running.
  bool idle() const;

  // On the owner's thread: the events since the last drain; the changes
  // go to the store first.
  std::vector<QueueEvent> drain();
  // Brings back the stored items (running ones as queued, to be resumed)
  // and pauses the queue. false when the store could not be read.
  bool restore();

 private:
  struct Entry {
    QueueItem item;
    std::chrono::steady_clock::time_point notBefore{};
    bool stop = false;          // the runner is asked to stop
    bool pauseOnStop = false;   // then: paused, rather than queued
    bool removeOnStop = false;  // then: removed
    // Where the indexes below hold it (sync keeps them to state and place).
    std::optional<std::int64_t> queuedAt;
    std::string countedGroup;  // its group's key while counted as queued
    bool countedRunning = false;
  };
  struct Group {
    int limit = 0;
    int workers = 0;
    int loggedIn = 0;
  };
  struct Worker;
  using Lock = std::unique_lock<std::mutex>;

  static std::string GroupOf(const QueueItem& item);
  // GroupOf(item) == key, without making the key: the workers ask it of
  // every queued item at each claim.
  static bool InGroup(const QueueItem& item, std::string_view key);
  Entry* find(ItemId id);
  const Entry* find(ItemId id) const;
  // Brings the indexes in line with the entry's state and place; changed()
  // does it, so only a change that posts no event needs it.
  void sync(Entry& e);
  Entry& append(QueueItem item);
  void erase(ItemId id);
  // Whether the logins of both servers of a group are known.
  bool serversKnown(std::string_view groupKey) const;
  void changed(Entry& e, EventKind kind = EventKind::kChanged);
  void removed(ItemId id);
  Group& group(const std::string& key);
  bool serversKnown(const QueueItem& item) const;
  // Starts the workers that waiting items call for. Caller holds the mutex.
  void kick();
  void reapWorkers(std::list<std::thread>& finished);

  // Worker side (queue/queue_worker.cpp).
  void workerMain(std::string groupKey);
  // The next item of the group, marked running; null when the worker
  // should leave. Waits for a retry that is not due yet.
  Entry* claim(const std::string& groupKey, Lock& lock);
  void finishRun(ItemId id, const RunResult& result, const std::string& groupKey);
  void requeue(Entry& e, bool countRetry, const std::string& why);
  void lowerLimit(const std::string& groupKey);
  bool reportProgress(ItemId id, std::int64_t bytes, std::int64_t startBytes,
                      std::chrono::steady_clock::time_point started);
  std::optional<ExistsAnswer> ask(const ExistsQuestion& question);

  QueueOptions options_;
  QueueHooks hooks_;
  QueueStore* store_;
  EventChannel events_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::list<Entry> entries_;  // every list; items() etc. sort by place
  // Indexes over entries_, so that a queue of many thousand items claims,
  // finds and counts without reading every entry: by id, the queued ones by
  // place, the queued ones per group, and how many run.
  std::unordered_map<ItemId, std::list<Entry>::iterator> byId_;
  std::set<std::pair<std::int64_t, Entry*>> queued_;
  std::map<std::string, int> queuedPerGroup_;
  int running_ = 0;
  std::int64_t nextPlace_ = 1;
  ItemId nextId_ = 1;
  bool paused_ = false;
  bool closing_ = false;
  std::map<std::string, ServerConnection> servers_;
  std::map<std::string, Group> groups_;
  std::list<std::thread> threads_;
  std::set<std::thread::id> finishedThreads_;
  // For the store: changed since the last drain.
  std::set<ItemId> dirty_;
  std::set<ItemId> gone_;

  std::mutex askMutex_;  // one "file exists" question at a time
};

}  // namespace trelvo::queue
