// The queue kept in an SQLite file through Qt SQL, readable by its owner
// only (the file 0600, its folder 0700). Used on one thread: the queue's
// owner's. Holds no password: items name their servers by key only.
#pragma once

#include <string>
#include <vector>

#include "queue/queue_store.h"

namespace trelvo::queue {

// $XDG_DATA_HOME/Trelvo/queue.sqlite ($HOME/.local/share when unset).
std::string DefaultQueueFile();

class SqliteQueueStore : public QueueStore {
 public:
  explicit SqliteQueueStore(std::string path = DefaultQueueFile());
  ~SqliteQueueStore() override;
  SqliteQueueStore(const SqliteQueueStore&) = delete;
  SqliteQueueStore& operator=(const SqliteQueueStore&) = delete;

  // false, with error() saying why, when the file cannot be made, kept
  // owner-only or opened.
  bool open();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  bool load(std::vector<QueueItem>& items) override;
  bool save(const std::vector<QueueItem>& changed, const std::vector<ItemId>& removed) override;

 private:
  std::string path_;
  std::string connection_;  // Qt's name for this store's database connection
  std::string error_;
  bool open_ = false;
};

}  // namespace trelvo::queue
