// The queue's lists and rules, without servers: items of a server that has
// no connection yet wait, local copies run at once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <tuple>

#include "file_runner.h"
#include "queue/exists_rule.h"
#include "queue/transfer_queue.h"
#include "queue_wait.h"
#include "support/temp_dir.h"

namespace trelvo::queue {
namespace {

using test::Ids;
using test::WaitFor;

// No setServer is ever called for this server key, so items built here stay queued and can be
// reordered, paused and removed without running.
QueueItem Remote(const std::string& name) {
  QueueItem it;
  it.direction = Direction::kDownload;
  it.sourceServer = "alice@127.0.0.1:2121";  // never given a connection here
  it.source = "/" + name;
  it.target = "/tmp/" + name;
  return it;
}

// No hooks and no options; every item uses Remote, so nothing here starts a run.
TEST(TransferQueueTest, OrderMovePauseRemove) {
  TransferQueue q({}, {});
  const ItemId a = q.add(Remote("a")), b = q.add(Remote("b")), c = q.add(Remote("c"));
  EXPECT_EQ(Ids(q.items()), (std::vector<ItemId>{a, b, c}));

  // moveUp, moveDown, pauseItem, remove and retry return false when they change nothing: at the
  // ends of the list, on an item already paused, or on an id already removed.
  EXPECT_TRUE(q.moveUp(c));
  EXPECT_EQ(Ids(q.items()), (std::vector<ItemId>{a, c, b}));
  EXPECT_FALSE(q.moveUp(a));  // already first
  EXPECT_TRUE(q.moveDown(a));
  EXPECT_FALSE(q.moveDown(b));  // already last
  EXPECT_EQ(Ids(q.items()), (std::vector<ItemId>{c, a, b}));

  EXPECT_TRUE(q.pauseItem(a));
  EXPECT_EQ(q.item(a)->state, ItemState::kPaused);
  EXPECT_FALSE(q.pauseItem(a));
  EXPECT_TRUE(q.resumeItem(a));
  EXPECT_EQ(q.item(a)->state, ItemState::kQueued);

  EXPECT_TRUE(q.remove(c));
  EXPECT_FALSE(q.remove(c));
  EXPECT_EQ(Ids(q.items()), (std::vector<ItemId>{a, b}));
  EXPECT_FALSE(q.retry(a));  // only failed and done items are retried

  // Adding while paused is allowed. The new id is c + 1 although c was removed, so ids keep
  // counting and are not reused.
  q.pause();
  EXPECT_EQ(q.add(Remote("d")), c + 1);
  EXPECT_TRUE(q.paused());

  // The first and last events are the first add and the add of d. Only two of the four moves
  // succeeded, so two kMoved events show that failed moves emit none.
  std::vector<QueueEvent> events = q.drain();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, EventKind::kAdded);
  EXPECT_EQ(events.back().kind, EventKind::kAdded);
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const QueueEvent& e) { return e.kind == EventKind::kMoved; }),
            2);
}

// The hook fails the first run with its own reason and copies on every later run, so one item
// takes the path from failed back to done.
TEST(TransferQueueTest, FailedItemRetriedAtTheEnd) {
  test::TempDir dir;
  dir.write("one.txt", "1");
  std::atomic<int> calls{0};
  QueueHooks hooks;
  hooks.run = [&](RunRequest& r) {
    // The first run fails, every later one copies.
    if (calls++ == 0) return RunResult{RunStatus::kFailed, "disk full"};
    // One FileRunner is kept for every later call of the hook.
    static test::FileRunner copier;
    return copier(r);
  };
  TransferQueue q({}, std::move(hooks));
  QueueItem it;
  it.direction = Direction::kLocalCopy;
  it.source = (dir.path() / "one.txt").string();
  it.target = (dir.path() / "copy.txt").string();
  const ItemId id = q.add(it);
  ASSERT_TRUE(WaitFor(q, [&] { return q.idle(); }));
  // A failed item leaves items() for failed(), keeping the runner's reason.
  ASSERT_EQ(Ids(q.failed()), std::vector<ItemId>{id});
  EXPECT_EQ(q.failed()[0].reason, "disk full");
  EXPECT_TRUE(q.items().empty());
  const TransferQueue::Counts failedOnce = q.counts();
  EXPECT_EQ(std::tie(failedOnce.queued, failedOnce.running, failedOnce.done, failedOnce.failed),
            std::make_tuple(0u, 0u, 0u, 1u));

  // retry takes the failed item back; on success it moves to done and leaves failed() empty.
  EXPECT_TRUE(q.retry(id));
  ASSERT_TRUE(WaitFor(q, [&] { return q.idle(); }));
  EXPECT_TRUE(q.failed().empty());
  ASSERT_EQ(Ids(q.done()), std::vector<ItemId>{id});
  EXPECT_EQ(q.counts().done, 1u);
  EXPECT_EQ(q.counts().failed, 0u);
  EXPECT_EQ(dir.read("copy.txt"), "1");
}

// A running item paused, then resumed: the runner is told to stop and the
// next run resumes; pausing the whole queue stops it the same way.
TEST(TransferQueueTest, PauseStopsTheRunningItemAndResumeContinues) {
  std::atomic<int> runs{0};
  std::atomic<bool> lastResume{false};
  QueueHooks hooks;
  // Runs 1 and 2 keep reporting growing byte counts every 5 ms until progress returns false. Run 3
  // skips the loop, since its condition tests run and not bytes, and finishes at once.
  hooks.run = [&](RunRequest& r) {
    const int run = ++runs;
    lastResume = r.resume;
    // The first two runs go on until told to stop; the third finishes.
    for (std::int64_t bytes = 1; run < 3; ++bytes) {
      if (!r.progress(bytes)) return RunResult{RunStatus::kStopped, {}};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return RunResult{RunStatus::kDone, {}};
  };
  TransferQueue q({}, std::move(hooks));
  QueueItem it;
  it.direction = Direction::kLocalCopy;
  const ItemId id = q.add(it);
  auto stateIs = [&](ItemState s) { return q.item(id)->state == s; };

  ASSERT_TRUE(WaitFor(q, [&] { return stateIs(ItemState::kRunning); }));
  // Pausing a running item stops its run, leaves it kPaused with resume set, and keeps the
  // bytesDone that progress reported.
  EXPECT_TRUE(q.pauseItem(id));
  ASSERT_TRUE(WaitFor(q, [&] { return stateIs(ItemState::kPaused); }));
  EXPECT_TRUE(q.item(id)->resume);
  EXPECT_GT(q.item(id)->bytesDone, 0);

  EXPECT_TRUE(q.resumeItem(id));
  // The second run is the resumed one, so its RunRequest carries resume.
  ASSERT_TRUE(WaitFor(q, [&] { return runs == 2; }));
  EXPECT_TRUE(lastResume);
  // Pausing the whole queue also stops the running item, but returns it to kQueued, not kPaused.
  // No third run starts while the queue is paused.
  q.pause();
  ASSERT_TRUE(WaitFor(q, [&] { return stateIs(ItemState::kQueued); }));
  EXPECT_TRUE(q.idle());  // paused: nothing starts
  EXPECT_EQ(runs, 2);

  // The third run finishes and still carries resume, since the item was stopped again mid-run.
  q.resume();
  ASSERT_TRUE(WaitFor(q, [&] { return stateIs(ItemState::kDone); }));
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(lastResume);
}

// Rows give a target's facts against src, read as present, 100 bytes, time 2000, in the field
// order the message below prints size and time. A time of 0 counts as unknown, so
// kOverwriteIfNewer skips. kResume resumes a smaller target (40), skips an equal one (100) and
// sends the whole file over a larger one (140).
TEST(ExistsRuleTest, Decisions) {
  const FileFacts none{};
  const FileFacts src{true, 100, 2000};
  struct Row {
    ExistsRule rule;
    FileFacts target;
    ExistsAction want;
  } rows[] = {
      {ExistsRule::kSkip, none, ExistsAction::kTransfer},  // nothing there: any rule copies
      {ExistsRule::kAsk, {true, 5, 1}, ExistsAction::kAsk},
      {ExistsRule::kOverwrite, {true, 100, 3000}, ExistsAction::kTransfer},
      {ExistsRule::kOverwriteIfNewer, {true, 100, 1000}, ExistsAction::kTransfer},
      {ExistsRule::kOverwriteIfNewer, {true, 100, 3000}, ExistsAction::kSkip},
      {ExistsRule::kOverwriteIfNewer, {true, 100, 0}, ExistsAction::kSkip},  // time unknown
      {ExistsRule::kOverwriteIfSizeDiffers, {true, 100, 0}, ExistsAction::kSkip},
      {ExistsRule::kOverwriteIfSizeDiffers, {true, 99, 0}, ExistsAction::kTransfer},
      {ExistsRule::kResume, {true, 40, 0}, ExistsAction::kResume},
      {ExistsRule::kResume, {true, 100, 0}, ExistsAction::kSkip},
      {ExistsRule::kResume, {true, 140, 0}, ExistsAction::kTransfer},
      {ExistsRule::kSkip, {true, 1, 1}, ExistsAction::kSkip},
      {ExistsRule::kRename, {true, 1, 1}, ExistsAction::kRename},
  };
  for (const Row& r : rows)
    EXPECT_EQ(DecideExists(r.rule, src, r.target), r.want)
        << ExistsRuleName(r.rule) << " target " << r.target.size << "/" << r.target.time;

  // The suffix goes before the last extension of the file name only. A dot in a directory name, or
  // a leading dot, puts " (n)" at the very end.
  EXPECT_EQ(RenamedPath("/d/a.txt", 2), "/d/a (2).txt");
  EXPECT_EQ(RenamedPath("/d.x/.profile", 3), "/d.x/.profile (3)");
  EXPECT_EQ(RenamedPath("/d.x/README", 2), "/d.x/README (2)");
}

// Three local copies onto existing files: one question, answered for all.
TEST(ExistsRuleTest, AskedOnceApplyToAll) {
  // Three workers meet three existing targets. One answer of kRename, with its second field true,
  // is asked once and becomes the queue's rule for the other items.
  test::TempDir dir;
  test::FileRunner copier;
  std::atomic<int> asked{0};
  QueueHooks hooks;
  hooks.run = copier.runner();
  hooks.askExists = [&](const ExistsQuestion& q) {
    ++asked;
    EXPECT_TRUE(q.target.exists);
    EXPECT_EQ(q.target.size, 3);
    return ExistsAnswer{ExistsRule::kRename, true};
  };
  QueueOptions options;
  options.workersPerServer = 3;
  TransferQueue q(options, std::move(hooks));
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    dir.write("src" + n, "new" + n);
    dir.write("dst" + n, "old");
    QueueItem it;
    it.direction = Direction::kLocalCopy;
    it.source = (dir.path() / ("src" + n)).string();
    it.target = (dir.path() / ("dst" + n)).string();
    q.add(it);
  }
  ASSERT_TRUE(WaitFor(q, [&] { return q.idle(); }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(q.existsRule(), ExistsRule::kRename);
  ASSERT_EQ(q.done().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(dir.read("dst" + n), "old");
    EXPECT_EQ(dir.read("dst" + n + " (2)"), "new" + n);
  }
  // A renamed item's done entry carries the new target path.
  EXPECT_EQ(q.done()[0].target, (dir.path() / "dst0 (2)").string());

  // Now skipping: the targets stay, the items are done with the reason.
  q.setExistsRule(ExistsRule::kSkip);
  QueueItem again;
  again.direction = Direction::kLocalCopy;
  again.source = (dir.path() / "src0").string();
  again.target = (dir.path() / "dst0").string();
  // item(id) still finds the item after it finished, and a skip is recorded as a reason, not as a
  // failure.
  const ItemId id = q.add(again);
  ASSERT_TRUE(WaitFor(q, [&] { return q.idle(); }));
  EXPECT_EQ(q.item(id)->reason, "Skipped: the target exists");
  EXPECT_EQ(dir.read("dst0"), "old");
}

}  // namespace
}  // namespace trelvo::queue
