// Drives the message-window layer from Qt's event loop: a socket notifier on
// every descriptor the layer watches (its sockets and its wake-up descriptor)
// and a timer for the layer's own timers. Each pass pumps the layer once and
// then brings the set of notifiers up to date.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

class QSocketNotifier;

namespace trelvo::ui {

class MessagePump : public QObject {
  Q_OBJECT
 public:
  explicit MessagePump(QObject* parent = nullptr);
  ~MessagePump() override;

  // One pass of the layer's pump (nothing waits), then the notifiers follow
  // the layer's descriptors again.
  void pumpOnce();

 private:
  void refresh();

  std::map<int, std::unique_ptr<QSocketNotifier>> notifiers_;
  QTimer timer_;
  bool pumping_ = false;
};

}  // namespace trelvo::ui
