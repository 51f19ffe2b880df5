#include "ui/message_pump.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "msgwin/msgwin.h"

namespace trelvo::ui {

namespace {
// Descriptors closed behind the layer's back are only noticed at the next
// refresh; this period bounds how long a stale notifier can live, and it is
// the longest a layer timer can be late when none is due sooner.
constexpr int kRefreshMs = 100;
constexpr int kMaxWatched = 256;
}  // namespace

MessagePump::MessagePump(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &MessagePump::pumpOnce);
  refresh();
}

MessagePump::~MessagePump() = default;

void MessagePump::pumpOnce() {
  // The layer may pump again from inside a procedure (a nested engine call);
  // that inner pass refreshes when it returns here.
  if (mw_pump(0) < 0) std::fprintf(stderr, "Trelvo: message pump: %s\n", std::strerror(errno));
  refresh();
}

void MessagePump::refresh() {
  std::array<int, kMaxWatched> fds{};
  int n = mw_watch_fds(fds.data(), kMaxWatched);
  if (n > kMaxWatched) n = kMaxWatched;
  std::set<int> wanted(fds.begin(), fds.begin() + (n > 0 ? n : 0));

  for (auto it = notifiers_.begin(); it != notifiers_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    // This may run inside the notifier's own signal: disable now, delete later.
    it->second->setEnabled(false);
    it->second.release()->deleteLater();
    it = notifiers_.erase(it);
  }
  for (int fd : wanted) {
    if (notifiers_.count(fd)) continue;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &MessagePump::pumpOnce);
    notifiers_.emplace(fd, std::move(notifier));
  }

  int due = mw_next_timer_ms();
  timer_.start(due >= 0 && due < kRefreshMs ? due : kRefreshMs);
}

}  // namespace trelvo::ui
