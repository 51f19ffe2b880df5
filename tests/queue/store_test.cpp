// The queue kept in SQLite: saved as it changes, owner-only, back paused
// at the next start, and never a password in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "queue/sqlite_queue_store.h"
#include "queue/transfer_queue.h"
#include "queue_wait.h"
#include "support/temp_dir.h"

namespace trelvo::queue {
namespace {

TEST(QueueStoreTest, SavedReopenedPausedWithoutPassword) {
  test::TempDir home;
  const std::string file = (home.path() / "data/Trelvo/queue.sqlite").string();
  const std::string password = "pw-that-must-not-be-stored";
  std::vector<QueueItem> before;
  {
    SqliteQueueStore store(file);
    ASSERT_TRUE(store.open()) << store.error();
    TransferQueue q({}, {}, &store);
    // A server whose login is known only in memory; the queue is paused so
    // nothing runs (no engine here).
    q.pause();
    q.setServer(ServerConnection{"bob@127.0.0.1:2121", "127.0.0.1", 2121, "bob", password, "",
                                 TlsMode::kExplicit});
    for (const char* name : {"a b.txt", "ü.bin", "c"}) {
      QueueItem it;
      it.direction = Direction::kDownload;
      it.sourceServer = "bob@127.0.0.1:2121";
      it.source = std::string("/pub/") + name;
      it.target = (home.path() / name).string();
      it.size = 1234;
      q.add(it);
    }
    const auto ids = test::Ids(q.items());
    q.moveUp(ids[2]);
    q.remove(ids[0]);
    q.drain();
    before = q.items();
  }

  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home.path() / "data/Trelvo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().find(password), std::string::npos);
  EXPECT_NE(bytes.str().find("/pub/c"), std::string::npos);  // the items are there

  SqliteQueueStore store(file);
  TransferQueue q({}, {}, &store);
  ASSERT_TRUE(q.restore()) << store.error();
  EXPECT_TRUE(q.paused());
  const auto after = q.items();
  ASSERT_EQ(after.size(), 2u);
  ASSERT_EQ(before.size(), 2u);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].source, before[i].source);
    EXPECT_EQ(after[i].target, before[i].target);
    EXPECT_EQ(after[i].size, 1234);
    EXPECT_EQ(after[i].sourceServer, "bob@127.0.0.1:2121");
    EXPECT_EQ(after[i].state, ItemState::kQueued);
  }
  EXPECT_EQ(after[0].source, "/pub/c");
  // New items follow the restored ones.
  EXPECT_GT(q.add(QueueItem{}), before.back().id);
}

}  // namespace
}  // namespace trelvo::queue
