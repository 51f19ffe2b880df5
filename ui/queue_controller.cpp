/*
 * Owns the transfer queue and its optional SQLite store and ties them to the window. The
 * constructor wires the queue's hooks: each worker gets its own engine, notify posts at most one
 * pending drain to the UI thread, and the exists question is answered there while the worker waits
 * on a promise. A one-second timer hands the queue the login of each newly connected server.
 * copyFolder and queuePlan turn a walked folder into queue items. drain collects the targets of
 * finished items in arrived_, so the window can refresh the folders that received files.
 */
#include "ui/queue_controller.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/known_certificates.h"
#include "engine/vossik_engine.h"
#include "model/program_state.h"
#include "model/seams.h"
#include "model/sections.h"
#include "profile/app_settings.h"
#include "queue/sqlite_queue_store.h"
#include "session/session_keeper.h"
#include "transfer/queue_runner.h"

namespace trelvo::ui {

using queue::ExistsAnswer;
using queue::ExistsQuestion;
using queue::ExistsRule;
using queue::QueueItem;

namespace {

constexpr int kServerSyncMs = 1000;

// The worker count is read and written through these QSettings on every call.
QSettings DisplayValues() { return QSettings("Kalvenor", "Trelvo"); }

// A worker's engine: its own connections, no question to the user (a
// certificate not verified is trusted only when accepted always before).
std::unique_ptr<FtpEngine> WorkerEngine(TlsMode tls) {
  VossikSettings settings;
  settings.tlsMode = tls;
  auto engine = std::make_unique<VossikEngine>(settings);
  engine->setKnownCertificatesFile(vossik::KnownCertificatesPath());
  return engine;
}

}  // namespace

int StoredQueueWorkers() {
  // A missing key gives 2, and any stored value is clamped into the queue's allowed range.
  const int n = DisplayValues().value(kQueueWorkersKey, 2).toInt();
  return std::clamp(n, queue::kMinWorkers, queue::kMaxWorkers);
}

void StoreQueueWorkers(int count) {
  DisplayValues().setValue(kQueueWorkersKey,
                           std::clamp(count, queue::kMinWorkers, queue::kMaxWorkers));
}

QueueController::QueueController(SessionKeeper& keeper, TlsMode engineTls, std::string storePath,
                                 QWidget* dialogParent)
    : keeper_(keeper), engineTls_(engineTls), dialogParent_(dialogParent) {
  if (!storePath.empty()) {
    store_ = std::make_unique<queue::SqliteQueueStore>(std::move(storePath));
    // A store that fails to open is dropped and its error kept. The queue then runs with a null
    // store, and restore() returns false.
    if (!store_->open()) {
      storeError_ = store_->error();
      store_.reset();
    }
  }
  queue::QueueOptions options;
  options.workersPerServer = StoredQueueWorkers();
  queue::QueueHooks hooks;
  // The TLS mode is captured by value, so every engine made later uses the mode given at
  // construction.
  hooks.makeEngine = [tls = engineTls_] { return WorkerEngine(tls); };
  QueueRunnerOptions runner;
  runner.keepTimes = Settings().keepTimes;
  // keepTimes is read from Settings once, when the runner is made here.
  hooks.run = MakeQueueRunner(runner);
  hooks.notify = [this] {
    // One posted drain at a time: a burst of progress costs one call.
    if (!drainPosted_.exchange(true))
      QMetaObject::invokeMethod(this, &QueueController::drain, Qt::QueuedConnection);
  };
  // Runs on a worker thread and blocks that thread until the UI thread answers.
  hooks.askExists = [this](const ExistsQuestion& q) { return askOnUiThread(q); };
  queue_ = std::make_unique<queue::TransferQueue>(options, std::move(hooks), store_.get());
  serverSync_.setInterval(kServerSyncMs);
  connect(&serverSync_, &QTimer::timeout, this, &QueueController::syncServers);
  serverSync_.start();
}

QueueController::~QueueController() {
  serverSync_.stop();
  {
    // A worker waiting for an answer gets "skip", so the queue can stop it.
    std::lock_guard lock(askMutex_);
    if (pending_) pending_->set_value({ExistsRule::kSkip, false});
    pending_.reset();
  }
  queue_.reset();
}

bool QueueController::restore() {
  if (!store_) return false;
  if (!queue_->restore()) {
    storeError_ = store_->error();
    return false;
  }
  // Drains once so the restore events reach the panes through changed().
  drain();
  // Paused only while restored items wait for the user.
  if (queue_->items().empty())
    queue_->resume();
  else
    emit started();
  return true;
}

void QueueController::drain() {
  // Cleared before draining, so a notify that arrives during this drain posts a fresh drain
  // instead of being lost.
  drainPosted_ = false;
  const std::vector<queue::QueueEvent> events = queue_->drain();
  if (events.empty()) return;
  // Only items that changed to done count as arrivals. Each is recorded by its target server key
  // and full target path.
  for (const queue::QueueEvent& e : events)
    if (e.kind == queue::EventKind::kChanged && e.item.state == queue::ItemState::kDone)
      arrived_.insert({e.item.targetServer, e.item.target});
  emit changed();
  // finished needs both arrivals and an idle queue. arrived_ is not cleared here, so later drains
  // while idle emit it again until forgetArrivals.
  if (!arrived_.empty() && queue_->idle()) emit finished();
}

bool QueueController::arrivedIn(const std::string& key, const std::string& folder,
                                char separator) const {
  // A target path lies in `folder` when only its last name follows it: a
  // VMS file after the folder's "]", any other after a separator.
  for (const auto& [server, path] : arrived_) {
    // Example with separator '/': folder "/pub" matches "/pub/a.txt", but not "/pub/x/a.txt" (a
    // separator remains) or "/pubs/a" (no separator after the folder).
    if (server != key || path.size() <= folder.size() || path.compare(0, folder.size(), folder))
      continue;
    std::string_view rest(path);
    rest.remove_prefix(folder.size());
    if (folder.back() != ']' && folder.back() != separator) {
      if (rest.front() != separator) continue;
      rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.find(separator) == std::string_view::npos) return true;
  }
  return false;
}

std::string QueueController::serverKey(int tree, int section) const {
  // The display name is the key, so two sections with the same display name share one queue
  // server.
  return App().trees[tree].sections[section].displayName.str();
}

void QueueController::syncServers() {
  const AppState& app = App();
  // Scans both trees and hands each server key to the queue only once. Sessions opened through a
  // firewall are not remembered, so they are checked again on every tick.
  for (int t = 0; t < 2; ++t)
    for (int s = 0; s < app.trees[t].count; ++s) {
      const TreeSection& sec = app.trees[t].sections[s];
      if (!IsRemoteSection(t, s) || !sec.connected) continue;
      const std::string key = serverKey(t, s);
      if (knownServers_.count(key)) continue;
      const auto login = keeper_.login(sec.sessionHandle);
      if (!login || login->throughFirewall) continue;
      knownServers_.insert(key);
      // A session without its own TLS choice falls back to the engine's TLS mode.
      queue_->setServer({key, login->host, login->port, login->user, login->password,
                         login->account, login->tls.value_or(engineTls_)});
    }
}

bool QueueController::canRun(int tree, int section) const {
  // Every drive can run; the index test alone decides it, without reading the section.
  if (section < App().ndrives) return true;
  const TreeSection& sec = App().trees[tree].sections[section];
  if (!IsRemoteSection(tree, section) || !sec.connected) return false;
  const auto login = keeper_.login(sec.sessionHandle);
  return login && !login->throughFirewall;
}

void QueueController::setWorkersPerServer(int count) {
  StoreQueueWorkers(count);
  // The stored value is clamped, while the queue gets the count as given.
  queue_->setWorkersPerServer(count);
}

QString QueueController::summary() const {
  const queue::TransferQueue::Counts c = queue_->counts();
  return QString("%1 queued, %2 running, %3 done, %4 failed")
      .arg(c.queued)
      .arg(c.running)
      .arg(c.done)
      .arg(c.failed);
}

int QueueController::copyFolder(const QueueEnd& source, const QueueEnd& target) {
  ScopedBusy busy;
  FtpEngine& engine = *Seams().engine;
  const TreeSection& src = App().trees[source.tree].sections[source.section];
  FolderCopyPlan plan;
  if (source.folder.remote) {
    plan = PlanRemoteFolderCopy(engine, src.sessionHandle, source.folder, target.folder);
    // The walk leaves the session somewhere below; the section stays where it was.
    engine.ftp_chdir(src.sessionHandle, src.currentFolder.str().c_str());
  } else {
    plan = PlanLocalFolderCopy(source.folder, target.folder);
  }
  // A walk that failed part way but found files still queues them; only a failure with no files
  // stops here.
  if (plan.result != 0 && plan.files.empty()) {
    QMessageBox::warning(dialogParent_, "Transfer Queue",
                         QString::fromUtf8("Unable to read the folder " + source.folder.folder));
    return -1;
  }
  return queuePlan(plan, source.tree, source.section, target.tree, target.section);
}

int QueueController::queuePlan(const FolderCopyPlan& plan, int sourceTree, int sourceSection,
                               int targetTree, int targetSection) {
  ScopedBusy busy;
  // Synced first, so a server connected since the last timer tick is known to the queue before its
  // items are added.
  syncServers();
  const TreeSection& src = App().trees[sourceTree].sections[sourceSection];
  // An empty key marks this machine, the same convention arrivedIn uses for local folders.
  const std::string sourceKey = plan.source.remote ? serverKey(sourceTree, sourceSection) : "";
  const std::string targetKey = plan.target.remote ? serverKey(targetTree, targetSection) : "";
  // A local target gets handle 0.
  const FtpHandle targetHandle =
      plan.target.remote ? App().trees[targetTree].sections[targetSection].sessionHandle : 0;
  // The target's folders are made on the section's own session, first.
  QueuedFolderCopy queued = QueueFolderCopy(plan, {Seams().engine, src.sessionHandle, targetHandle},
                                            {sourceKey, targetKey});
  for (QueueItem& item : queued.items) queue_->add(std::move(item));
  QStringList problems;
  for (const CopyFailure& f : queued.folders.failures)
    problems << QString::fromUtf8(f.item + ": " + f.reason);
  for (const RefusedEntry& r : plan.refused) problems << QString::fromUtf8(RefusedEntryText(r));
  if (!problems.isEmpty()) {
    // The first lines say enough; a tree of refusals would fill the screen.
    constexpr int kShown = 20;
    // With 25 problems the box shows the first 20 and then a "..." line.
    if (problems.size() > kShown) problems = problems.mid(0, kShown) << "...";
    QMessageBox::warning(dialogParent_, "Transfer Queue", problems.join("\n"));
  }
  // A transfer the user starts runs: a queue paused (restored at start, or
  // by hand) goes on, with the items it held.
  queue_->resume();
  drain();
  emit started();
  // Counts only the file items queued, not the folders made or the problems reported.
  return static_cast<int>(queued.items.size());
}

ExistsAnswer QueueController::askOnUiThread(const ExistsQuestion& question) {
  // Shared so that both the posted lambda and pending_ can hold it; pending_ lets the destructor
  // answer it if the UI never does.
  auto promise = std::make_shared<std::promise<ExistsAnswer>>();
  std::future<ExistsAnswer> answered = promise->get_future();
  {
    std::lock_guard lock(askMutex_);
    pending_ = promise;
  }
  QMetaObject::invokeMethod(
      this, [this, question, promise] { answer(question, promise); }, Qt::QueuedConnection);
  // Blocks this worker thread until answer() or the destructor sets the value.
  return answered.get();
}

void QueueController::answer(const ExistsQuestion& question,
                             const std::shared_ptr<std::promise<ExistsAnswer>>& promise) {
  {
    std::lock_guard lock(askMutex_);
    if (pending_ != promise) return;  // answered already (the controller is closing)
  }
  ExistsAnswer a;
  // When set, the test answerer replaces the dialog entirely.
  if (answerer_) {
    a = answerer_(question);
  } else {
    QMessageBox box(QMessageBox::Question, "File Exists",
                    QString::fromUtf8(question.item.target + " exists already."),
                    QMessageBox::NoButton, dialogParent_);
    box.setAccessibleName("File Exists");
    const std::pair<const char*, ExistsRule> kChoices[] = {
        {"&Overwrite", ExistsRule::kOverwrite},
        {"Overwrite if &Newer", ExistsRule::kOverwriteIfNewer},
        {"Overwrite if Size &Differs", ExistsRule::kOverwriteIfSizeDiffers},
        {"R&esume", ExistsRule::kResume},
        {"&Skip", ExistsRule::kSkip},
        {"&Rename", ExistsRule::kRename},
    };
    std::map<QAbstractButton*, ExistsRule> buttons;
    for (const auto& [text, rule] : kChoices) {
      QPushButton* b = box.addButton(text, QMessageBox::AcceptRole);
      // The accessible name drops the '&' mnemonic, so "R&esume" reads as "Resume".
      b->setAccessibleName(QString(text).remove('&'));
      buttons[b] = rule;
    }
    auto* all = new QCheckBox("Apply to &all", &box);
    all->setAccessibleName("Apply to all");
    box.setCheckBox(all);
    box.exec();
    const auto it = buttons.find(box.clickedButton());
    // Closing the box without pressing a choice button counts as Skip.
    a.choice = it == buttons.end() ? ExistsRule::kSkip : it->second;
    a.applyToAll = all->isChecked();
  }
  std::lock_guard lock(askMutex_);
  // Checked again after the modal dialog. Only the caller that still finds its promise pending
  // sets it, so a promise is never set twice.
  if (pending_ != promise) return;
  pending_.reset();
  promise->set_value(a);
}

}  // namespace trelvo::ui
