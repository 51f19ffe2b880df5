// The owner's side of the queue: the lists, their order and the workers'
// start. Everything here holds mutex_; the worker's side is in
// queue_worker.cpp.
#include "queue/transfer_queue.h"

#include <algorithm>

namespace trelvo::queue {

// Gives the empty string for any value outside the four named cases.
const char* DirectionName(Direction direction) {
  switch (direction) {
    case Direction::kDownload:
      return "download";
    case Direction::kUpload:
      return "upload";
    case Direction::kServerToServer:
      return "server to server";
    case Direction::kLocalCopy:
      return "local copy";
  }
  return "";
}

// Like DirectionName, this gives the empty string for a value outside the named states.
const char* StateName(ItemState state) {
  switch (state) {
    case ItemState::kQueued:
      return "queued";
    case ItemState::kRunning:
      return "running";
    case ItemState::kPaused:
      return "paused";
    case ItemState::kDone:
      return "done";
    case ItemState::kFailed:
      return "failed";
  }
  return "";
}

namespace {

// These are the states items() lists and moveUp/moveDown reorder; done and failed items sit
// outside them.
bool Active(ItemState state) {
  return state == ItemState::kQueued || state == ItemState::kRunning || state == ItemState::kPaused;
}

// For example, 0 becomes kMinWorkers (1) and 15 becomes kMaxWorkers (10).
int ClampWorkers(int count) { return std::clamp(count, kMinWorkers, kMaxWorkers); }

}  // namespace

// events_ can take hooks_.notify because hooks_ is declared, and so built, before events_.
TransferQueue::TransferQueue(QueueOptions options, QueueHooks hooks, QueueStore* store)
    : options_(std::move(options)),
      hooks_(std::move(hooks)),
      store_(store),
      events_(hooks_.notify) {
  options_.workersPerServer = ClampWorkers(options_.workersPerServer);
}

// Moves the threads out under the lock, then wakes and joins them with the lock released, so that
// workers can still take mutex_ to finish their runs; the final drain() then writes what those
// runs changed to the store.
TransferQueue::~TransferQueue() {
  std::list<std::thread> threads;
  {
    Lock lock(mutex_);
    closing_ = true;
    for (Entry& e : entries_)
      if (e.item.state == ItemState::kRunning) e.stop = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& t : threads) t.join();
  // What the stopped runs left (queued again, to be resumed) is kept.
  drain();
}

// The key is the source and target joined by a newline; for example, source "a" and target "b"
// give "a\nb", and an empty side stays empty.
std::string TransferQueue::GroupOf(const QueueItem& item) {
  return item.sourceServer + '\n' + item.targetServer;
}

// For source "a" and target "b", the key "a\nb" matches: its length 3 equals 1 + 1 + 1, "a" is
// before the newline and "b" after it.
bool TransferQueue::InGroup(const QueueItem& item, std::string_view key) {
  const std::size_t n = item.sourceServer.size();
  return key.size() == n + 1 + item.targetServer.size() && key.substr(0, n) == item.sourceServer &&
         key[n] == '\n' && key.substr(n + 1) == item.targetServer;
}

// byId_ holds list iterators, which stay valid while other entries are erased from the std::list.
TransferQueue::Entry* TransferQueue::find(ItemId id) {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &*it->second;
}

const TransferQueue::Entry* TransferQueue::find(ItemId id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &*it->second;
}

// queued_ is keyed by (place, entry), so a queued item moved from place 5 to 3 has {5,&e} erased
// and {3,&e} inserted; queuedAt records the key it was filed under.
void TransferQueue::sync(Entry& e) {
  const bool queued = e.item.state == ItemState::kQueued;
  if (e.queuedAt && (!queued || *e.queuedAt != e.item.place)) {
    queued_.erase({*e.queuedAt, &e});
    e.queuedAt.reset();
  }
  if (queued && !e.queuedAt) {
    queued_.insert({e.item.place, &e});
    e.queuedAt = e.item.place;
  }
  if (!queued && !e.countedGroup.empty()) {
    // A group's count is dropped at zero, so kick() and idle() walk only groups that have items
    // waiting.
    if (const auto it = queuedPerGroup_.find(e.countedGroup);
        it != queuedPerGroup_.end() && --it->second == 0)
      queuedPerGroup_.erase(it);
    e.countedGroup.clear();
  } else if (queued && e.countedGroup.empty()) {
    e.countedGroup = GroupOf(e.item);
    ++queuedPerGroup_[e.countedGroup];
  }
  // countedRunning makes running_ change once per transition, however often sync runs.
  const bool running = e.item.state == ItemState::kRunning;
  if (running != e.countedRunning) {
    running_ += running ? 1 : -1;
    e.countedRunning = running;
  }
}

// The id must not be present yet, or byId_ would point at the new node only; restore() skips ids
// that find() already knows.
TransferQueue::Entry& TransferQueue::append(QueueItem item) {
  const ItemId id = item.id;
  entries_.emplace_back();
  const auto it = std::prev(entries_.end());
  it->item = std::move(item);
  byId_[id] = it;
  sync(*it);
  return *it;
}

// kDone is counted by no index, so sync takes the entry out of queued_, queuedPerGroup_ and
// running_ before its list node is freed, leaving no index a dangling pointer.
void TransferQueue::erase(ItemId id) {
  const auto found = byId_.find(id);
  if (found == byId_.end()) return;
  Entry& e = *found->second;
  // Out of every index: a state that none of them counts.
  e.item.state = ItemState::kDone;
  sync(e);
  entries_.erase(found->second);
  byId_.erase(found);
}

// Marks the item for the next save and posts a copy of it to the owner.
void TransferQueue::changed(Entry& e, EventKind kind) {
  sync(e);
  dirty_.insert(e.item.id);
  events_.post(QueueEvent{kind, e.item, {}, 0});
}

// Dropping the id from dirty_ keeps drain() from saving it; gone_ makes the store delete it.
void TransferQueue::removed(ItemId id) {
  dirty_.erase(id);
  gone_.insert(id);
  QueueEvent event{EventKind::kRemoved, {}, {}, 0};
  event.item.id = id;
  events_.post(std::move(event));
}

// A new group starts at the current workersPerServer; an existing one keeps its limit, however
// lowered, until setWorkersPerServer resets it.
TransferQueue::Group& TransferQueue::group(const std::string& key) {
  auto [it, fresh] = groups_.try_emplace(key);
  if (fresh) it->second.limit = options_.workersPerServer;
  return it->second;
}

// An empty key, such as the local side of a copy, needs no login.
bool TransferQueue::serversKnown(const QueueItem& item) const {
  for (const std::string* key : {&item.sourceServer, &item.targetServer})
    if (!key->empty() && !servers_.contains(*key)) return false;
  return true;
}

bool TransferQueue::serversKnown(std::string_view groupKey) const {
  const std::size_t cut = groupKey.find('\n');
  for (const std::string_view key : {groupKey.substr(0, cut), groupKey.substr(cut + 1)})
    if (!key.empty() && servers_.find(std::string(key)) == servers_.end()) return false;
  return true;
}

// For each group with queued items and known logins, this starts workers up to the smaller of its
// limit and its queued count. For example, with limit 2, no workers and 5 queued it starts 2; with
// 1 queued it starts 1.
void TransferQueue::kick() {
  if (paused_ || closing_) return;
  reapWorkers(threads_);
  for (const auto& [key, count] : queuedPerGroup_) {
    if (!serversKnown(key)) continue;
    Group& g = group(key);
    while (g.workers < g.limit && g.workers < count) {
      ++g.workers;
      threads_.emplace_back(&TransferQueue::workerMain, this, key);
    }
  }
}

// Only threads whose ids sit in finishedThreads_ are joined, and each id is erased as it is
// joined, so no thread is joined twice.
void TransferQueue::reapWorkers(std::list<std::thread>& threads) {
  // A finished worker has left everything that takes the mutex: joining it
  // here cannot wait for us. A worker that kicks as it leaves skips itself.
  const auto self = std::this_thread::get_id();
  for (auto it = threads.begin(); it != threads.end();) {
    if (it->get_id() != self && finishedThreads_.erase(it->get_id())) {
      it->join();
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

// Items that were waiting for this login may start now.
void TransferQueue::setServer(ServerConnection connection) {
  Lock lock(mutex_);
  std::string key = connection.key;
  servers_[key] = std::move(connection);
  kick();
}

// This does not kick or stop anything; from now on, kick() and idle() skip groups that use this
// key.
void TransferQueue::forgetServer(const std::string& key) {
  Lock lock(mutex_);
  servers_.erase(key);
}

// Id, place and run fields are set here whatever the caller passed; while paused_, kick() starts
// nothing, so the item waits as queued.
ItemId TransferQueue::add(QueueItem item) {
  Lock lock(mutex_);
  item.id = nextId_++;
  item.place = nextPlace_++;
  item.state = ItemState::kQueued;
  item.bytesDone = 0;
  item.rate = 0;
  item.retries = 0;
  item.reason.clear();
  Entry& e = append(std::move(item));
  changed(e, EventKind::kAdded);
  kick();
  return e.item.id;
}

// A running item is only flagged here; it leaves the lists once its run stops, yet true is
// returned at once.
bool TransferQueue::remove(ItemId id) {
  Lock lock(mutex_);
  Entry* e = find(id);
  if (!e) return false;
  if (e->item.state == ItemState::kRunning) {
    e->stop = e->removeOnStop = true;
    return true;
  }
  erase(id);
  removed(id);
  return true;
}

// Only done or failed items are accepted; the item gets a new last place, resume is false so it
// restarts from byte zero, and notBefore is cleared so no retry delay applies.
bool TransferQueue::retry(ItemId id) {
  Lock lock(mutex_);
  Entry* e = find(id);
  if (!e || Active(e->item.state)) return false;
  QueueItem& it = e->item;
  it.state = ItemState::kQueued;
  it.place = nextPlace_++;
  it.bytesDone = 0;
  it.rate = 0;
  it.retries = 0;
  it.resume = false;
  it.reason.clear();
  e->notBefore = {};
  changed(*e);
  kick();
  return true;
}

// A linear scan finds the active item with the largest place below this one. With places 3, 7 and
// 9, moving 9 up swaps it with 7. The neighbour is synced and marked dirty by hand, since
// changed() handles only e.
bool TransferQueue::moveUp(ItemId id) {
  Lock lock(mutex_);
  Entry* e = find(id);
  if (!e || !Active(e->item.state)) return false;
  Entry* before = nullptr;
  for (Entry& x : entries_)
    if (Active(x.item.state) && x.item.place < e->item.place &&
        (!before || x.item.place > before->item.place))
      before = &x;
  if (!before) return false;
  std::swap(e->item.place, before->item.place);
  sync(*before);
  dirty_.insert(before->item.id);
  changed(*e, EventKind::kMoved);
  return true;
}

// This mirrors moveUp, using the smallest larger place.
bool TransferQueue::moveDown(ItemId id) {
  Lock lock(mutex_);
  Entry* e = find(id);
  if (!e || !Active(e->item.state)) return false;
  Entry* after = nullptr;
  for (Entry& x : entries_)
    if (Active(x.item.state) && x.item.place > e->item.place &&
        (!after || x.item.place < after->item.place))
      after = &x;
  if (!after) return false;
  std::swap(e->item.place, after->item.place);
  sync(*after);
  dirty_.insert(after->item.id);
  changed(*e, EventKind::kMoved);
  return true;
}

// A running item is flagged to pause when its run stops; otherwise only a queued item can be
// paused.
bool TransferQueue::pauseItem(ItemId id) {
  Lock lock(mutex_);
  Entry* e = find(id);
  if (!e) return false;
  if (e->item.state == ItemState::kRunning) {
    e->stop = e->pauseOnStop = true;
    return true;
  }
  if (e->item.state != ItemState::kQueued) return false;
  e->item.state = ItemState::kPaused;
  changed(*e);
  return true;
}

// Clearing pauseOnStop leaves stop set, so the run still ends, but the item is queued again rather
// than paused.
bool TransferQueue::resumeItem(ItemId id) {
  Lock lock(mutex_);
  Entry* e = find(id);
  if (!e) return false;
  if (e->item.state == ItemState::kRunning && e->pauseOnStop) {
    e->pauseOnStop = false;  // not yet stopped: nothing to resume
    return true;
  }
  if (e->item.state != ItemState::kPaused) return false;
  e->item.state = ItemState::kQueued;
  e->notBefore = {};
  changed(*e);
  kick();
  return true;
}

// The notification wakes workers waiting in claim so they can see the stop and paused_.
void TransferQueue::pause() {
  Lock lock(mutex_);
  paused_ = true;
  for (Entry& e : entries_)
    if (e.item.state == ItemState::kRunning) e.stop = true;
  wake_.notify_all();
}

void TransferQueue::resume() {
  Lock lock(mutex_);
  paused_ = false;
  kick();
}

bool TransferQueue::paused() const {
  Lock lock(mutex_);
  return paused_;
}

// Every group's limit is reset, which also lifts limits that 421 replies lowered, and kick() may
// start the extra workers.
void TransferQueue::setWorkersPerServer(int count) {
  Lock lock(mutex_);
  options_.workersPerServer = ClampWorkers(count);
  for (auto& [key, g] : groups_) g.limit = options_.workersPerServer;
  kick();
}

int TransferQueue::workersPerServer() const {
  Lock lock(mutex_);
  return options_.workersPerServer;
}

// The lowest limit among groups that name this server on either side; with workersPerServer 4 and
// group "a\nb" at 1, workerLimit("a") is 1. A server with no group gets workersPerServer.
int TransferQueue::workerLimit(const std::string& serverKey) const {
  Lock lock(mutex_);
  int limit = options_.workersPerServer;
  for (const auto& [key, g] : groups_) {
    const auto cut = key.find('\n');
    if (key.substr(0, cut) == serverKey || key.substr(cut + 1) == serverKey)
      limit = std::min(limit, g.limit);
  }
  return limit;
}

void TransferQueue::setExistsRule(ExistsRule rule) {
  Lock lock(mutex_);
  options_.existsRule = rule;
}

ExistsRule TransferQueue::existsRule() const {
  Lock lock(mutex_);
  return options_.existsRule;
}

namespace {

// Entries are copied while the caller holds the lock, then sorted by place.
template <typename Entries, typename Pred>
std::vector<QueueItem> Sorted(const Entries& entries, Pred pred) {
  std::vector<QueueItem> out;
  for (const auto& e : entries)
    if (pred(e.item.state)) out.push_back(e.item);
  std::sort(out.begin(), out.end(),
            [](const QueueItem& a, const QueueItem& b) { return a.place < b.place; });
  return out;
}

}  // namespace

std::vector<QueueItem> TransferQueue::items() const {
  Lock lock(mutex_);
  return Sorted(entries_, Active);
}

std::vector<QueueItem> TransferQueue::failed() const {
  Lock lock(mutex_);
  return Sorted(entries_, [](ItemState s) { return s == ItemState::kFailed; });
}

std::vector<QueueItem> TransferQueue::done() const {
  Lock lock(mutex_);
  return Sorted(entries_, [](ItemState s) { return s == ItemState::kDone; });
}

// A single pass under one lock, so the four counts describe the same moment.
TransferQueue::Counts TransferQueue::counts() const {
  Lock lock(mutex_);
  Counts c;
  for (const Entry& e : entries_) {
    switch (e.item.state) {
      case ItemState::kQueued:
      case ItemState::kPaused:
        ++c.queued;
        break;
      case ItemState::kRunning:
        ++c.running;
        break;
      case ItemState::kDone:
        ++c.done;
        break;
      case ItemState::kFailed:
        ++c.failed;
        break;
    }
  }
  return c;
}

std::optional<QueueItem> TransferQueue::item(ItemId id) const {
  Lock lock(mutex_);
  const Entry* e = find(id);
  if (!e) return std::nullopt;
  return e->item;
}

// Paused with nothing running counts as idle even when items are queued; queued items of servers
// without a login do not count.
bool TransferQueue::idle() const {
  Lock lock(mutex_);
  if (running_ > 0) return false;
  if (paused_) return true;
  for (const auto& [key, count] : queuedPerGroup_)
    if (serversKnown(key)) return false;
  return true;
}

// Ids and items are copied under the lock, but save() runs without it, so workers are not held up
// by the store. Dirty ids whose entry has since been erased are skipped by find().
std::vector<QueueEvent> TransferQueue::drain() {
  if (store_) {
    std::vector<QueueItem> changedItems;
    std::vector<ItemId> goneIds;
    {
      Lock lock(mutex_);
      for (ItemId id : dirty_)
        if (const Entry* e = find(id)) changedItems.push_back(e->item);
      goneIds.assign(gone_.begin(), gone_.end());
      dirty_.clear();
      gone_.clear();
    }
    // When the save fails, the ids go back into dirty_ and gone_, merging with anything changed
    // meanwhile.
    if ((!changedItems.empty() || !goneIds.empty()) && !store_->save(changedItems, goneIds)) {
      // Kept for the next drain: a store that failed once may work again.
      Lock lock(mutex_);
      for (const QueueItem& it : changedItems) dirty_.insert(it.id);
      gone_.insert(goneIds.begin(), goneIds.end());
    }
  }
  return events_.drain();
}

// The queue is left paused and nothing is kicked; ids already present are skipped. The counters
// move past every stored value, so stored ids 4 and 9 leave nextId_ at 10 or more.
bool TransferQueue::restore() {
  std::vector<QueueItem> stored;
  if (!store_ || !store_->load(stored)) return false;
  Lock lock(mutex_);
  paused_ = true;
  for (QueueItem& item : stored) {
    if (find(item.id)) continue;
    // A run the last session left unfinished continues where it stopped.
    const bool wasRunning = item.state == ItemState::kRunning;
    if (wasRunning) {
      item.state = ItemState::kQueued;
      item.resume = true;
    }
    item.rate = 0;
    nextId_ = std::max(nextId_, item.id + 1);
    nextPlace_ = std::max(nextPlace_, item.place + 1);
    Entry& e = append(std::move(item));
    // The event is posted without changed(), so only items whose state was rewritten, the ones
    // that were running, are saved again.
    events_.post(QueueEvent{EventKind::kAdded, e.item, {}, 0});
    if (wasRunning) dirty_.insert(e.item.id);
  }
  return true;
}

}  // namespace trelvo::queue
