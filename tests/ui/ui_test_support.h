// Helpers the widget tests share: answering a modal dialog from a timer,
// and a free port that the Connect dialog accepts.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <functional>

namespace trelvo::uitest {

constexpr int kPollMs = 10;
constexpr int kModalTimeoutMs = 30000;

// Runs `act` once on the first modal widget of type T that shows up; gives
// up after kModalTimeoutMs, so a dialog that never comes fails the check
// that follows instead of hanging the test.
template <class T>
void OnModal(std::function<void(T*)> act) {
  auto* timer = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
    T* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w && clock->elapsed() < kModalTimeoutMs) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (w) act(w);
  });
  timer->start(kPollMs);
}

// A loopback port from `first` up to `first` + `count` - 1 that nothing
// listens on now. The default range suits the Connect dialog, which takes
// ports up to 30000 (ephemeral ports lie above).
inline int FreeLowPort(int first = 20000, int count = 10000) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = first + QRandomGenerator::global()->bounded(count);
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) return port;
  }
  return 0;
}

}  // namespace trelvo::uitest
