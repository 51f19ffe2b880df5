#include "queue/queue_events.h"

namespace trelvo::queue {

void EventChannel::post(QueueEvent event) {
  bool first;
  {
    std::lock_guard lock(mutex_);
    first = events_.empty();
    events_.push_back(std::move(event));
  }
  // Once per batch: the owner's drain takes everything posted until it runs.
  if (first && notify_) notify_();
}

std::vector<QueueEvent> EventChannel::drain() {
  std::lock_guard lock(mutex_);
  std::vector<QueueEvent> out;
  out.swap(events_);
  return out;
}

}  // namespace trelvo::queue
