// The window's transfer queue: owns the queue and its store, logs its
// workers in with the sections' own logins, brings the queue's events to
// the UI thread, asks the "file exists" question there, and turns a folder
// copy into queue items.
//
// Threads: the queue's notify and askExists run on worker threads; they
// only post calls to this object's thread (Qt::QueuedConnection) and, for
// the question, wait for its answer on a promise. Everything else runs on
// the UI thread.
//
// Logins: a worker logs in as the section it copies from or to (host,
// port, user, password, account, TLS choice, taken from the section's own
// session; sessions opened through a firewall are not queued). Passwords
// stay in memory: items restored at start wait until their server is
// connected again in the window.
#pragma once

#include <QObject>
#include <QTimer>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "queue/transfer_queue.h"
#include "transfer/folder_walk.h"

class QWidget;

namespace trelvo {
class SessionKeeper;
}

namespace trelvo::queue {
class SqliteQueueStore;
}

namespace trelvo::ui {

// QSettings value of the workers per server (1 to 10, default 2).
inline constexpr const char* kQueueWorkersKey = "QueueWorkers";
int StoredQueueWorkers();
void StoreQueueWorkers(int count);

// One end of a folder copy in the window: a section of a tree and a folder.
struct QueueEnd {
  int tree = 0;
  int section = 0;
  FolderEnd folder;
};

class QueueController : public QObject {
  Q_OBJECT
 public:
  // `storePath` empty: the queue is not kept.
  QueueController(SessionKeeper& keeper, TlsMode engineTls, std::string storePath,
                  QWidget* dialogParent);
  ~QueueController() override;

  queue::TransferQueue& queue() { return *queue_; }
  // The stored items back, paused; false (with the reason in storeError())
  // when the store could not be opened or read.
  bool restore();
  const std::string& storeError() const { return storeError_; }

  // Walks `source` on its section's connection and queues its files for
  // `target`, creating the target's folders first. The files queued; -1
  // when nothing could be queued (a message said why).
  int copyFolder(const QueueEnd& source, const QueueEnd& target);
  // Queues the files of `plan`, walked or chosen already, from section
  // `sourceSection` of `sourceTree` to `targetSection` of `targetTree`,
  // making its folders first; reports what could not be queued, resumes
  // the queue and emits started(). The files queued.
  int queuePlan(const FolderCopyPlan& plan, int sourceTree, int sourceSection, int targetTree,
                int targetSection);

  // Whether the workers can copy to or from section `section` of `tree`:
  // a local drive, or a server logged in other than through a firewall.
  bool canRun(int tree, int section) const;

  void setWorkersPerServer(int count);
  // "2 queued, 1 running, 40 done, 0 failed".
  QString summary() const;

  // Whether a file the queue copied since forgetArrivals arrived in
  // `folder` (its names joined by `separator`) of the server `serverKey`
  // (a section's name; empty for this machine).
  bool arrivedIn(const std::string& serverKey, const std::string& folder, char separator) const;
  void forgetArrivals() { arrived_.clear(); }
  // The server key of a section (its display name).
  std::string serverKey(int tree, int section) const;

  // Tests: the exists question's answer without a dialog.
  void setExistsAnswerer(std::function<queue::ExistsAnswer(const queue::ExistsQuestion&)> a) {
    answerer_ = std::move(a);
  }

 signals:
  // The queue's lists changed (after a drain).
  void changed();
  // Items were added: the pane shows itself.
  void started();
  // The queue has nothing left to run and copied files since it last
  // said so (arrivedIn tells where): the window shows them in its lists.
  void finished();

 public slots:
  // On the UI thread: the events since the last drain; emits changed().
  void drain();
  // Gives the queue the login of every connected section it has not got.
  void syncServers();

 private:
  queue::ExistsAnswer askOnUiThread(const queue::ExistsQuestion& question);
  void answer(const queue::ExistsQuestion& question,
              const std::shared_ptr<std::promise<queue::ExistsAnswer>>& promise);

  SessionKeeper& keeper_;
  TlsMode engineTls_;
  QWidget* dialogParent_;
  std::unique_ptr<queue::SqliteQueueStore> store_;
  std::string storeError_;
  std::unique_ptr<queue::TransferQueue> queue_;
  std::set<std::string> knownServers_;
  // The folders files were copied into (server key, folder), since the
  // window last looked.
  std::set<std::pair<std::string, std::string>> arrived_;
  QTimer serverSync_;
  std::atomic<bool> drainPosted_{false};
  std::mutex askMutex_;
  std::shared_ptr<std::promise<queue::ExistsAnswer>> pending_;
  std::function<queue::ExistsAnswer(const queue::ExistsQuestion&)> answerer_;
};

}  // namespace trelvo::ui
