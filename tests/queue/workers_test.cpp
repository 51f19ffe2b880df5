// Workers against real pyftpdlib servers on loopback: files moved in
// parallel byte-exact, a server killed in the middle of a file, a server
// that refuses more connections.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/vossik_engine.h"
#include "file_runner.h"
#include "queue/transfer_queue.h"
#include "queue_wait.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace trelvo::queue {
namespace {

using test::ServerProcess;
using test::TempDir;
using test::WaitFor;

// The server key the items name; Alice() passes the same string, so setServer gives these items
// their connection whatever the port.
constexpr const char* kKey = "alice@127.0.0.1";

// Content that repeats for the same seed; each 32-bit draw is cut to one char.
std::string Bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// extra goes after the root and user arguments, for example a port to restart on or a different
// handler.
std::unique_ptr<ServerProcess> StartServer(const TempDir& root,
                                           std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"--root", root.str(), "--user", "alice:secret"};
  args.insert(args.end(), extra.begin(), extra.end());
  return std::make_unique<ServerProcess>(test::FtpServerCommand(args));
}

ServerConnection Alice(int port) {
  return ServerConnection{kKey, "127.0.0.1", port, "alice", "secret", "", TlsMode::kPlain};
}

// Engine timeouts of 5 and 10 seconds let a killed server be noticed well within WaitFor's
// 60-second limit.
QueueHooks Hooks(test::FileRunner& runner) {
  QueueHooks hooks;
  hooks.makeEngine = [] {
    VossikSettings s;
    s.connectTimeout = std::chrono::seconds(5);
    s.replyTimeout = std::chrono::seconds(10);
    s.dataTimeout = std::chrono::seconds(10);
    return std::make_unique<VossikEngine>(s);
  };
  hooks.run = runner.runner();
  return hooks;
}

QueueItem Download(const std::string& name, const TempDir& local) {
  QueueItem it;
  it.direction = Direction::kDownload;
  it.sourceServer = kKey;
  it.source = "/" + name;
  it.target = (local.path() / name).string();
  return it;
}

QueueItem Upload(const std::string& name, const TempDir& local, std::int64_t size) {
  QueueItem it;
  it.direction = Direction::kUpload;
  it.targetServer = kKey;
  it.source = (local.path() / name).string();
  it.target = "/" + name;
  it.size = size;
  return it;
}

// Sizes run from 200000 to 228693 bytes (i = 7), all between 3 and 4 pieces of 64 KiB, so every
// file ends on a short piece.
TEST(QueueWorkersTest, ParallelDownloadsAndUploadsByteExact) {
  TempDir remote, local;
  constexpr int kFiles = 8;
  std::vector<std::string> contents;
  for (int i = 0; i < kFiles; ++i) {
    contents.push_back(Bytes(200000 + 4099 * i, i));
    remote.write("down" + std::to_string(i) + ".bin", contents.back());
    local.write("up" + std::to_string(i) + ".bin", contents.back());
  }
  auto server = StartServer(remote);
  ASSERT_TRUE(server->ok());
  test::FileRunner runner;
  runner.pieceDelay = std::chrono::milliseconds(2);  // long enough for the runs to overlap
  QueueOptions options;
  options.workersPerServer = 3;
  TransferQueue q(options, Hooks(runner));
  for (int i = 0; i < kFiles; ++i) {
    q.add(Download("down" + std::to_string(i) + ".bin", local));
    q.add(Upload("up" + std::to_string(i) + ".bin", local, contents[i].size()));
  }
  // All 16 items wait, because no server is known yet; setServer below starts them together.
  EXPECT_TRUE(q.items().size() == 2 * kFiles);
  q.setServer(Alice(server->port()));
  ASSERT_TRUE(WaitFor(q, [&] { return q.idle(); }));

  EXPECT_TRUE(q.failed().empty()) << q.failed()[0].reason;
  EXPECT_EQ(q.done().size(), 2u * kFiles);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_TRUE(local.read("down" + std::to_string(i) + ".bin") == contents[i]) << i;
    EXPECT_TRUE(remote.read("up" + std::to_string(i) + ".bin") == contents[i]) << i;
  }
  // At least two overlapping runs shows the workers really ran in parallel.
  EXPECT_GE(runner.mostAtOnce, 2);
  EXPECT_LE(runner.mostAtOnce, 6);  // 3 for the downloads' server, 3 for the uploads'
}

// The server dies in the middle of an upload and comes back on its port:
// the item is run again after the delay, from the bytes the server kept.
TEST(QueueWorkersTest, ServerKilledMidFileResumed) {
  TempDir remote, local;
  const std::string content = Bytes(4 << 20, 7);
  local.write("big.bin", content);
  auto server = StartServer(remote);
  ASSERT_TRUE(server->ok());
  const int port = server->port();
  test::FileRunner runner;
  runner.pieceDelay = std::chrono::milliseconds(20);  // 64 pieces: over a second
  QueueOptions options;
  options.retryDelay = std::chrono::milliseconds(2000);
  TransferQueue q(options, Hooks(runner));
  q.setServer(Alice(port));
  const ItemId id = q.add(Upload("big.bin", local, content.size()));

  const auto partial = remote.path() / "big.bin";
  // The wait lasts until the server holds more than 256 KiB, four full pieces, so the kill lands
  // mid-file.
  ASSERT_TRUE(WaitFor(q, [&] {
    std::error_code ec;
    return std::filesystem::file_size(partial, ec) > 256 * 1024 && !ec;
  }));
  server->kill();
  // The restart uses the same port, so the connection given by setServer points at the new server.
  server = StartServer(remote, {"--port", std::to_string(port)});
  ASSERT_TRUE(server->ok());
  // What the server kept after the kill is the upper bound for the resumed run's offset.
  const auto kept = std::filesystem::file_size(partial);

  ASSERT_TRUE(WaitFor(q, [&] { return q.idle(); }));
  ASSERT_EQ(q.done().size(), 1u) << (q.failed().empty() ? "" : q.failed()[0].reason);
  EXPECT_TRUE(remote.read("big.bin") == content);
  // runs is shared with the runner's threads, so it is read under its mutex.
  std::lock_guard lock(runner.mutex);
  ASSERT_GE(runner.runs.size(), 2u);
  // The first run starts from zero, and the last is a resume from an offset above 0 and no further
  // than what the server kept.
  EXPECT_FALSE(runner.runs.front().resume);
  EXPECT_TRUE(runner.runs.back().resume);
  EXPECT_EQ(runner.runs.back().id, id);
  EXPECT_GT(runner.runs.back().offset, 0);
  EXPECT_LE(runner.runs.back().offset, static_cast<std::int64_t>(kept));
  EXPECT_GE(q.done()[0].retries, 1);
}

// A server that takes one session: the other workers' logins get 421, the
// server's workers come down to one, and every file still arrives.
TEST(QueueWorkersTest, TooManyConnectionsLowersWorkers) {
  TempDir remote, local;
  constexpr int kFiles = 5;
  for (int i = 0; i < kFiles; ++i) remote.write("f" + std::to_string(i), Bytes(50000, 100 + i));
  // This handler takes a limit of one session; the 200 ms retry delay lets refused items come back
  // quickly.
  auto server = StartServer(
      remote, {"--handler", "queue_handlers.py:LimitedSessionsHandler", "--option", "limit=1"});
  ASSERT_TRUE(server->ok());
  test::FileRunner runner;
  runner.pieceDelay = std::chrono::milliseconds(20);
  QueueOptions options;
  options.workersPerServer = 3;
  options.retryDelay = std::chrono::milliseconds(200);
  TransferQueue q(options, Hooks(runner));
  for (int i = 0; i < kFiles; ++i) q.add(Download("f" + std::to_string(i), local));
  std::vector<QueueEvent> events;
  q.setServer(Alice(server->port()));
  ASSERT_TRUE(WaitFor(
      q, [&] { return q.idle(); }, &events));

  EXPECT_TRUE(q.failed().empty()) << q.failed()[0].reason;
  EXPECT_EQ(q.done().size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i)
    EXPECT_TRUE(local.read("f" + std::to_string(i)) == remote.read("f" + std::to_string(i))) << i;
  // Logins refused with 421 never reach the runner, so mostAtOnce counts only runs that
  // transferred, and it stays at the lowered limit of 1.
  EXPECT_EQ(q.workerLimit(kKey), 1);
  EXPECT_EQ(runner.mostAtOnce, 1);
  // The kLimitLowered event names the server key in text and carries the new limit in count.
  const auto lowered = std::find_if(events.begin(), events.end(), [](const QueueEvent& e) {
    return e.kind == EventKind::kLimitLowered;
  });
  ASSERT_NE(lowered, events.end());
  EXPECT_EQ(lowered->text, kKey);
  EXPECT_EQ(lowered->count, 1);
}

}  // namespace
}  // namespace trelvo::queue
