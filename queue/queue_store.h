// Where the queue keeps its items between runs. The queue calls it from its
// owner's thread only (TransferQueue::drain and restore), with what changed.
#pragma once

#include <vector>

#include "queue/queue_item.h"

namespace trelvo::queue {

class QueueStore {
 public:
  virtual ~QueueStore() = default;
  // Every stored item (QueueItem::place keeps the order). false when
  // nothing could be read.
  virtual bool load(std::vector<QueueItem>& items) = 0;
  // Writes these items (new or changed) and forgets the removed ones, at
  // once (one transaction). false when it failed.
  virtual bool save(const std::vector<QueueItem>& changed, const std::vector<ItemId>& removed) = 0;
};

}  // namespace trelvo::queue
