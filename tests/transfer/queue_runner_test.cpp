// Folder copies through the transfer queue with the program's runner: a
// plan's folders made first, its files run by workers with engines of their
// own. Downloads and uploads are covered by trelvo-cli's mirror tests; here
// a tree goes between two servers (directly, and through this machine where
// the servers refuse the direct copy) and from one local folder to another.
#include "transfer/queue_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "engine/vossik_engine.h"
#include "queue/transfer_queue.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// The tree holds a CRLF text file, a zero-byte file, non-ASCII names, names with spaces, a file
// two folders down and a folder with no file in it. The two PatternBytes seeds differ, so the
// binary files differ in content too. The empty folder has to be made by hand because no write
// puts a file into it.
void MakeTree(const TempDir& root) {
  root.write("tree/a file.txt", "first\r\n");
  root.write("tree/empty.txt", "");
  root.write("tree/\u00fcn\u00efc\u00f8de/caf\u00e9.bin", PatternBytes(300000, 1));
  root.write("tree/nested dir/deeper/x y.bin", PatternBytes(70000, 2));
  fs::create_directories(root.path() / "tree/nested dir/empty folder");
}

// Each relative path maps to the file's bytes, or to "/" for a folder. Comparing two snapshots
// therefore checks names, folders (the empty ones included) and contents in one step. std::map
// keeps the keys sorted, so the order in which the walk visits entries does not matter.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().lexically_relative(root).string()] =
        e.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// Short timeouts make a stalled server fail the test within seconds instead of leaving it waiting.
VossikSettings Quick() {
  VossikSettings s;
  s.connectTimeout = std::chrono::seconds(5);
  s.replyTimeout = std::chrono::seconds(10);
  s.dataTimeout = std::chrono::seconds(10);
  return s;
}

// Runs `items` through a queue of two workers per server; the failed ones.
std::vector<queue::QueueItem> RunQueue(const std::vector<queue::QueueItem>& items,
                                       const std::vector<queue::ServerConnection>& servers,
                                       const std::string& staging) {
  queue::QueueHooks hooks;
  // Every call makes a new engine, so each worker gets a session of its own rather than sharing
  // the test's engine.
  hooks.makeEngine = [] { return std::make_unique<VossikEngine>(Quick()); };
  QueueRunnerOptions options;
  options.stagingFolder = staging;
  // The runner is given the staging folder for copies that pass through this machine; the first
  // test checks that the folder is empty afterwards.
  hooks.run = MakeQueueRunner(options);
  queue::QueueOptions queueOptions;
  // Targets that already exist are overwritten by rule.
  queueOptions.existsRule = queue::ExistsRule::kOverwrite;
  queue::TransferQueue q(queueOptions, hooks);
  for (const auto& s : servers) q.setServer(s);
  for (const auto& item : items) q.add(item);
  // The queue is drained every 10 ms until it is idle or 60 seconds have passed. On timeout, the
  // EXPECT below records the failure, and the items that failed so far are still returned.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!q.idle() && std::chrono::steady_clock::now() < end) {
    q.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(q.idle());
  return q.failed();
}

// Each failed item becomes a "target: reason" line, printed next to the assertion that found
// failures.
std::string Failures(const std::vector<queue::QueueItem>& failed) {
  std::string text;
  for (const auto& item : failed) text += item.target + ": " + item.reason + "\n";
  return text;
}

TEST(QueueRunner, TreeBetweenServersDirectlyOrThroughThisMachine) {
  for (const bool permitForeign : {true, false}) {
    SCOPED_TRACE(permitForeign ? "direct" : "through this machine");
    TempDir from, to, staging;
    MakeTree(from);
    std::vector<std::string> args{"--user", "u:p"};
    if (permitForeign) args.push_back("--permit-foreign");
    // Each server gets a copy of the shared arguments plus its own root and address, so both
    // servers start with the same --permit-foreign choice.
    auto withRoot = [&](const TempDir& root, const char* address) {
      std::vector<std::string> a = args;
      a.insert(a.end(), {"--root", root.str(), "--address", address});
      return std::make_unique<ServerProcess>(FtpServerCommand(a));
    };
    // The two servers run on different loopback addresses.
    auto source = withRoot(from, "127.0.0.2");
    auto target = withRoot(to, "127.0.0.3");
    ASSERT_TRUE(source->ok() && target->ok());

    // This engine is only for planning and queueing; the queue's workers open their own sessions
    // through makeEngine.
    VossikEngine engine(Quick());
    const FtpHandle s = engine.ftp_open(0, "127.0.0.2", source->port());
    const FtpHandle t = engine.ftp_open(0, "127.0.0.3", target->port());
    ASSERT_EQ(engine.ftp_login(s, "u", "p"), 0);
    ASSERT_EQ(engine.ftp_login(t, "u", "p"), 0);
    const FolderCopyPlan plan =
        PlanRemoteFolderCopy(engine, s, FolderEnd::Remote("/tree", HOST_UNIX, '/'),
                             FolderEnd::Remote("/copy", HOST_UNIX, '/'));
    ASSERT_EQ(plan.result, 0);
    // The server names "from" and "to" match those of the connections handed to RunQueue below.
    const QueuedFolderCopy queued = QueueFolderCopy(plan, {&engine, s, t}, {"from", "to"});
    EXPECT_TRUE(queued.folders.failures.empty());
    // The four items are the four files of MakeTree; folders are not queue items.
    ASSERT_EQ(queued.items.size(), 4u);
    EXPECT_EQ(queued.items[0].direction, queue::Direction::kServerToServer);
    // The folders are there before any file runs, the empty one included.
    EXPECT_TRUE(fs::is_directory(to.path() / "copy/nested dir/empty folder"));

    const auto failed =
        RunQueue(queued.items,
                 {{"from", "127.0.0.2", source->port(), "u", "p", "", TlsMode::kPlain},
                  {"to", "127.0.0.3", target->port(), "u", "p", "", TlsMode::kPlain}},
                 staging.str());
    EXPECT_TRUE(failed.empty()) << Failures(failed);
    EXPECT_EQ(Snapshot(to.path() / "copy"), Snapshot(from.path() / "tree"));
    // Holds in both passes.
    EXPECT_TRUE(fs::is_empty(staging.path()));
  }
}

// Downloads run by what the walk listed: the exact times of an MLSD listing
// are kept without MDTM (refused here), and a file that changed after the
// walk comes whole as the server holds it now, its listed size out of date.
TEST(QueueRunner, DownloadsByTheListingAndTheServersFileOfNow) {
  TempDir from, to;
  // Both files get this fixed time before the walk, so the listing reports it exactly.
  constexpr std::time_t kListed = 1700000007;
  from.write("tree/same.bin", PatternBytes(3000, 1));
  from.write("tree/grew.bin", PatternBytes(1000, 2));
  for (const char* name : {"tree/same.bin", "tree/grew.bin"}) {
    // The first entry is the access time and the second the modification time; both are set.
    const struct timespec times[2] = {{kListed, 0}, {kListed, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (from.path() / name).c_str(), times, 0), 0);
  }
  auto server = std::make_unique<ServerProcess>(FtpServerCommand(
      {"--user", "u:p", "--root", from.str(), "--handler", "transfer_handlers.py:NoMdtmHandler"}));
  ASSERT_TRUE(server->ok());
  VossikEngine engine(Quick());
  const FtpHandle s = engine.ftp_open(0, "127.0.0.1", server->port());
  ASSERT_EQ(engine.ftp_login(s, "u", "p"), 0);
  const FolderCopyPlan plan =
      PlanRemoteFolderCopy(engine, s, FolderEnd::Remote("/tree", HOST_UNIX, '/'),
                           FolderEnd::Local((to.path() / "copy").string()));
  ASSERT_EQ(plan.result, 0);
  // grew.bin is rewritten after planning, so its listed size of 1000 is now out of date.
  const std::string grown = PatternBytes(7000, 3);
  from.write("tree/grew.bin", grown);

  // The target is local, so there is no target session (0) and no target server name.
  const QueuedFolderCopy queued = QueueFolderCopy(plan, {&engine, s, 0}, {"from", ""});
  ASSERT_EQ(queued.items.size(), 2u);
  const auto failed = RunQueue(
      queued.items, {{"from", "127.0.0.1", server->port(), "u", "p", "", TlsMode::kPlain}}, {});
  EXPECT_TRUE(failed.empty()) << Failures(failed);
  // Equal snapshots show that grew.bin arrived whole at its new 7000 bytes, not cut at its listed
  // size.
  EXPECT_EQ(Snapshot(to.path() / "copy"), Snapshot(from.path() / "tree"));
  EXPECT_EQ(fs::last_write_time(to.path() / "copy/same.bin"),
            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(kListed)));
  // Only the top level of the copy is checked, since directory_iterator does not recurse.
  for (const auto& e : fs::directory_iterator(to.path() / "copy"))
    EXPECT_EQ(e.path().string().find(".trelvo-part"), std::string::npos) << e.path();
}

TEST(QueueRunner, LocalTreeCopy) {
  TempDir root;
  MakeTree(root);
  const FolderCopyPlan plan =
      PlanLocalFolderCopy(FolderEnd::Local((root.path() / "tree").string()),
                          FolderEnd::Local((root.path() / "copy").string()));
  ASSERT_EQ(plan.result, 0);
  // A local copy needs no sessions and no server names.
  const QueuedFolderCopy queued = QueueFolderCopy(plan, {}, {});
  ASSERT_EQ(queued.items.size(), 4u);
  EXPECT_EQ(queued.items[0].direction, queue::Direction::kLocalCopy);
  // No servers are given, because no item uses one.
  const auto failed = RunQueue(queued.items, {}, {});
  EXPECT_TRUE(failed.empty()) << Failures(failed);
  EXPECT_EQ(Snapshot(root.path() / "copy"), Snapshot(root.path() / "tree"));
}

}  // namespace
}  // namespace trelvo::test
