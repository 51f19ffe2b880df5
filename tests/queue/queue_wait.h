// Waiting for the queue in tests: drains its events as the owner would.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "queue/transfer_queue.h"

namespace trelvo::test {

// Drains on every round before testing done(), so the condition sees the effect of everything
// drained. It polls every 10 ms, returns false once limit has passed, and appends each drained
// batch to events when that is given.
inline bool WaitFor(queue::TransferQueue& q, const std::function<bool()>& done,
                    std::vector<queue::QueueEvent>* events = nullptr,
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto drained = q.drain();
    if (events) events->insert(events->end(), drained.begin(), drained.end());
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline std::vector<queue::ItemId> Ids(const std::vector<queue::QueueItem>& items) {
  std::vector<queue::ItemId> ids;
  for (const auto& it : items) ids.push_back(it.id);
  return ids;
}

}  // namespace trelvo::test
