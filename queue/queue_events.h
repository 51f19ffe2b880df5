// Events from the queue to its owner: posted on any thread, drained on the
// owner's (the UI thread). The owner is told that events wait by the notify
// callback, called on the posting thread once per batch: a Qt view posts a
// call of its drain with QMetaObject::invokeMethod (Qt::QueuedConnection).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "queue/queue_item.h"

namespace trelvo::queue {

enum class EventKind {
  kAdded,         // item: the new item
  kChanged,       // item: its new state, progress, rate or target
  kRemoved,       // item.id: gone from every list
  kMoved,         // item.id: moved up or down; items() gives the order
  kLimitLowered,  // text: the server's key; count: its workers now (a 421 reply)
};

struct QueueEvent {
  EventKind kind = EventKind::kChanged;
  QueueItem item;
  std::string text;
  int count = 0;
};

class EventChannel {
 public:
  explicit EventChannel(std::function<void()> notify = {}) : notify_(std::move(notify)) {}
  void post(QueueEvent event);
  std::vector<QueueEvent> drain();

 private:
  std::mutex mutex_;
  std::vector<QueueEvent> events_;
  std::function<void()> notify_;
};

}  // namespace trelvo::queue
