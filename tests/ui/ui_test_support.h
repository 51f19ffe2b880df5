// Helpers the widget tests share: answering a modal dialog from a timer,
// a free port that the Connect dialog accepts, and a main() that keeps the
// program's settings in a home of its own.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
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

// Runs the tests of `Test` with HOME and XDG_CONFIG_HOME in a temporary
// folder, so the program under test never reads or writes the user's own.
template <class Test>
int RunInOwnHome(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace trelvo::uitest
