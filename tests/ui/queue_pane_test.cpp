// The transfer queue in the window, on the offscreen platform against
// pyftpdlib servers on loopback: the pane's model under Qt's model checker,
// a folder tree (nested, spaces, UTF-8) downloaded through the queue
// byte-exact, several selected files downloaded and uploaded (by command and
// by drag) through it, folders copied between two servers and between two
// local folders, the window listing another folder while a queue of 1,000
// files runs, the queue kept over a restart, back paused, and the pane's
// height.
#include "ui/queue_pane.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cstdlib>
#include <map>
#include <memory>

#include "engine/vossik_engine.h"
#include "explorer/command_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_items.h"
#include "explorer/tree_pane.h"
#include "model/program_state.h"
#include "queue/transfer_queue.h"
#include "session/folder_navigation.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "ui/file_list_view.h"
#include "ui/folder_drag.h"
#include "ui/main_frame.h"
#include "ui/qt_prompts.h"
#include "ui/queue_controller.h"
#include "ui/queue_model.h"
#include "ui/splitter_frame.h"
#include "ui/transfer_dlgs.h"
#include "ui/tree_view.h"
#include "ui/trelvo_app.h"
#include "ui_test_support.h"

using namespace trelvo;
using namespace trelvo::ui;
using namespace trelvo::uitest;
using queue::ItemState;
using queue::QueueItem;

namespace {

constexpr int kQueueMs = 120000;

std::string Bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7) % 251);
  return s;
}

QString ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex())
                                     : QString("missing");
}

QString Hex(const std::string& content) {
  return QString::fromLatin1(QByteArray::fromStdString(content).toHex());
}

using Files = std::map<std::string, std::string>;

// The small tree the folder copies share: nested folders, spaces, UTF-8
// names, an empty file.
const Files& SmallTree() {
  static const Files files = {
      {"a b.txt", "hello\n"},
      {"sub \xC3\xBC/\xC3\xB1"
       "ame x.bin",
       Bytes(300000, 1)},
      {"sub \xC3\xBC/deeper one/z.txt", Bytes(70000, 2)},
      {"sub \xC3\xBC/deeper one/empty.txt", ""},
  };
  return files;
}

// The files of one folder that the copies of a selection take.
const Files& SeveralFiles() {
  static const Files files = {
      {"one.txt", "one\n"},
      {"two \xC3\xA9t\xC3\xA9.bin", Bytes(200000, 4)},
      {"three.txt", ""},
  };
  return files;
}

void WriteLocal(const QString& folder, const Files& files) {
  for (const auto& [path, content] : files) {
    const QString p = folder + "/" + QString::fromStdString(path);
    QVERIFY(QDir().mkpath(QFileInfo(p).path()));
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(QByteArray::fromStdString(content)), qint64(content.size()));
  }
}

// The first file of `files` that `folder` does not hold byte for byte.
QString Mismatch(const QString& folder, const Files& files) {
  for (const auto& [path, content] : files)
    if (ReadAll(folder + "/" + QString::fromStdString(path)) != Hex(content))
      return QString::fromStdString(path);
  return {};
}

// Drops `mime` on the middle of `target` as a drag would.
bool DropOn(QWidget* target, QMimeData* mime) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(target, &move);
  QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

enum SelectionWay { kDownloadCommand, kUploadCommand, kUploadDrag };

}  // namespace

class QueuePaneTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void modelPassesTheModelChecker();
  void downloadsAFolderTreeThroughTheQueue();
  void windowAnswersWhileAQueueRunsAndTheQueueComesBackPaused();
  void uploadsAFolderLineDroppedOnAFileList();
  void copiesSeveralSelectedFilesThroughTheQueue_data();
  void copiesSeveralSelectedFilesThroughTheQueue();
  void copiesAFolderThroughTheQueue_data();
  void copiesAFolderThroughTheQueue();
  void paneOpensAtAQuarterOfTheWindowAndKeepsTheUsersHeight();

 private:
  void startServer();
  void start();
  void connectToServer(int port = 0, const char* name = "Test server");
  // The queue done with `count` files, none failed, all in the Done list.
  void waitForQueue(std::size_t count);
  QWidget* listArea(int tree) {
    return frame().explorer()->listView(tree)->currentView()->viewport();
  }
  int lineOf(int tree, const std::string& text) const;
  void clickLine(int tree, int line);
  // Download of the upper tree's folder line into drive a.
  void downloadFolderLine();
  CMainFrame& frame() { return app_->frame(); }
  QueueController& queue() { return app_->queue(); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<test::TempDir> root_;
  std::unique_ptr<test::ServerProcess> server_;
  std::unique_ptr<CTrelvoApp> app_;
  QTimer boxes_;
  QStringList messages_;
};

void QueuePaneTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  const QString d = dir_->path();
  for (const char* drive : {"a", "b"}) QVERIFY(QDir(d).mkpath(drive));
  qputenv("TRELVO_DRIVES", (d + "/a:" + d + "/b").toLocal8Bit());
  qputenv("TRELVO_PROFILE", (d + "/Trelvo.WRK").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (d + "/cache").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (d + "/data").toLocal8Bit());
  root_ = std::make_unique<test::TempDir>();
  messages_.clear();
  connect(&boxes_, &QTimer::timeout, this, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    messages_ << box->text();
    if (QAbstractButton* b = box->button(QMessageBox::Ok)) b->click();
  });
  boxes_.start(10);
}

void QueuePaneTest::cleanup() {
  boxes_.stop();
  boxes_.disconnect();
  app_.reset();
  server_.reset();
  root_.reset();
  dir_.reset();
}

void QueuePaneTest::startServer() {
  for (int attempt = 0; attempt < 5 && !(server_ && server_->ok()); ++attempt)
    server_ = std::make_unique<test::ServerProcess>(test::FtpServerCommand(
        {"--root", root_->str(), "--user", "demo:demo", "--port", std::to_string(FreeLowPort())}));
  QVERIFY(server_->ok());
}

void QueuePaneTest::start() {
  app_ = std::make_unique<CTrelvoApp>();
  app_->engine().setConnectTimeout(std::chrono::seconds(5));
  app_->engine().setReplyTimeout(std::chrono::seconds(10));
  StartOptions options;
  options.runStartUpCommand = false;
  app_->InitInstance(options);
  QVERIFY(QTest::qWaitForWindowExposed(&frame()));
  frame().startUp();
  frame().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&frame()));
}

void QueuePaneTest::connectToServer(int port, const char* name) {
  // Into the active tree, as the Connect command does.
  const int tree = App().activeTree;
  ConnectParameters p;
  p.connectionName = name;
  p.hostName = "127.0.0.1";
  p.hostTypeKeyword = "UNIX";
  p.hostType = 1;
  p.port = port ? port : server_->port();
  p.login = "demo";
  p.password = "demo";
  app_->prompts().presetConnection(p);
  frame().onCommand(kCmdConnect);
  QCOMPARE(App().trees[tree].count, 4);
}

void QueuePaneTest::waitForQueue(std::size_t count) {
  QTRY_VERIFY_WITH_TIMEOUT(queue().queue().idle() && queue().queue().done().size() == count,
                           kQueueMs);
  QCOMPARE(queue().queue().failed().size(), 0u);
  QueuePane* pane = frame().queuePane();
  QVERIFY(pane->isVisible());
  QTRY_COMPARE(pane->model(QueuePane::kDone)->rowCount(), int(count));
}

int QueuePaneTest::lineOf(int tree, const std::string& text) const {
  const TreeItems& items = app_->doc().tree(tree).items();
  for (int i = 0; i < items.count(); ++i)
    if (items.at(i).text == text) return i;
  return -1;
}

void QueuePaneTest::clickLine(int tree, int line) {
  QVERIFY(line >= 0);
  CTreeListBox* view = frame().explorer()->treeView(tree);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(line).center());
}

void QueuePaneTest::downloadFolderLine() {
  // The command works on the active tree; the window need not have the
  // keyboard focus (under a busy X server it may come late or not at all).
  frame().explorer()->treeView(0)->setFocus();
  QTRY_COMPARE(App().activeTree, 0);
  QVERIFY(frame().commandEnabled(kCmdDownload));
  OnModal<CGetDlg>([](CGetDlg* dlg) {
    dlg->list()->setCurrentIndex(0);
    dlg->accept();
  });
  frame().onCommand(kCmdDownload);
}

void QueuePaneTest::modelPassesTheModelChecker() {
  QueueTableModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  auto item = [](queue::ItemId id, ItemState state, std::int64_t size, std::int64_t done) {
    QueueItem it;
    it.id = id;
    it.source = "/pub/f" + std::to_string(id);
    it.target = "/tmp/f" + std::to_string(id);
    it.state = state;
    it.size = size;
    it.bytesDone = done;
    return it;
  };
  model.setItems({item(1, ItemState::kRunning, 2048, 1024), item(2, ItemState::kQueued, -1, 0)});
  QCOMPARE(model.rowCount(), 2);
  QCOMPARE(model.index(0, QueueTableModel::kProgress).data().toString(), QString("50 %"));
  QCOMPARE(model.index(0, QueueTableModel::kSize).data().toString(), QString("2.0 KB"));
  QCOMPARE(model.index(1, QueueTableModel::kSize).data().toString(), QString());
  // The same rows with new progress keep their places; a new order resets.
  model.setItems({item(1, ItemState::kRunning, 2048, 2048), item(2, ItemState::kQueued, -1, 0)});
  QCOMPARE(model.index(0, QueueTableModel::kProgress).data().toString(), QString("100 %"));
  model.setItems({item(2, ItemState::kQueued, -1, 0)});
  QCOMPARE(model.rowOf(2), 0);
  QueueItem failed = item(3, ItemState::kFailed, 10, 0);
  failed.reason = "550 No such file";
  model.setItems({failed});
  QCOMPARE(model.index(0, QueueTableModel::kState).data().toString(),
           QString("failed: 550 No such file"));
  QCOMPARE(model.index(0, QueueTableModel::kDirection).data().toString(), QString("download"));
  model.setItems({});
  QCOMPARE(model.rowCount(), 0);
}

void QueuePaneTest::downloadsAFolderTreeThroughTheQueue() {
  Files files;
  for (const auto& [path, content] : SmallTree()) files["top dir/" + path] = content;
  for (const auto& [path, content] : files) root_->write(path, content);
  QVERIFY(QDir(QString::fromStdString(root_->str())).mkpath("top dir/nothing here"));
  startServer();
  start();
  connectToServer();
  clickLine(0, lineOf(0, "top dir"));
  QTRY_COMPARE(App().trees[0].folderName.str(), std::string("top dir"));

  downloadFolderLine();
  QueuePane* pane = frame().queuePane();
  QVERIFY(pane && pane->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(queue().queue().idle(), kQueueMs);
  QCOMPARE(queue().queue().failed().size(), 0u);
  QTRY_COMPARE(pane->model(QueuePane::kDone)->rowCount(), 4);
  QVERIFY(pane->tabs()->tabText(QueuePane::kDone).startsWith("Done (4)"));
  const QString a = dir_->path() + "/a/";
  for (const auto& [path, content] : files)
    QCOMPARE(ReadAll(a + QString::fromStdString(path)),
             QString::fromLatin1(QByteArray::fromStdString(content).toHex()));
  QVERIFY(QDir(a + "top dir/nothing here").exists());
  QVERIFY(messages_.isEmpty());

  // Retry from the Done list runs an item again; Remove takes it out.
  pane->tabs()->setCurrentIndex(QueuePane::kDone);
  pane->view(QueuePane::kDone)->selectRow(0);
  QVERIFY(pane->button("Retry")->isEnabled());
  pane->button("Remove")->click();
  QCOMPARE(pane->model(QueuePane::kDone)->rowCount(), 3);

  // The same folder again: "file exists" is asked once, on the UI thread,
  // and "skip, apply to all" leaves every file as it was.
  int asked = 0;
  bool onUiThread = true;
  queue().setExistsAnswerer([&](const queue::ExistsQuestion&) {
    ++asked;
    onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    return queue::ExistsAnswer{queue::ExistsRule::kSkip, true};
  });
  downloadFolderLine();
  QTRY_VERIFY_WITH_TIMEOUT(queue().queue().idle() && queue().queue().items().empty(), kQueueMs);
  QCOMPARE(asked, 1);
  QVERIFY(onUiThread);
  QCOMPARE(queue().queue().failed().size(), 0u);
  for (const auto& [path, content] : files)
    QCOMPARE(ReadAll(a + QString::fromStdString(path)),
             QString::fromLatin1(QByteArray::fromStdString(content).toHex()));
}

void QueuePaneTest::windowAnswersWhileAQueueRunsAndTheQueueComesBackPaused() {
  constexpr int kFiles = 1000;
  for (int i = 0; i < kFiles; ++i)
    root_->write("many/f" + std::to_string(i) + ".txt", Bytes(512, i));
  root_->write("other/listed.txt", "x\n");
  startServer();
  start();
  StoreQueueWorkers(1);  // slow enough that the listing comes first
  queue().setWorkersPerServer(1);
  connectToServer();
  clickLine(0, lineOf(0, "many"));
  QTRY_COMPARE(App().trees[0].folderName.str(), std::string("many"));
  downloadFolderLine();
  // Every file was queued: the counts of one moment, as workers move items on.
  QTRY_COMPARE(([&] {
                 const auto c = queue().queue().counts();
                 return c.queued + c.running + c.done;
               }()),
               std::size_t(kFiles));

  // The section's own connection lists another folder while workers copy.
  QTRY_VERIFY(queue().queue().done().size() > 0);
  clickLine(0, lineOf(0, "/"));
  QTRY_VERIFY(lineOf(0, "other") >= 0);
  clickLine(0, lineOf(0, "other"));
  QTRY_COMPARE(App().trees[0].folderName.str(), std::string("other"));
  QCOMPARE(app_->doc().list(0).rows().count(), 1);
  QVERIFY2(!queue().queue().idle(), "the queue ended before the listing");

  // Paused, closed, opened again: the rest is back, paused, and runs once
  // the server is connected in the window again.
  QueuePane* pane = frame().queuePane();
  pane->button("Pause Queue")->click();
  QVERIFY(queue().queue().paused());
  app_.reset();
  start();
  QVERIFY(queue().queue().paused());
  QVERIFY(frame().queuePane()->isVisible());
  const std::size_t left = queue().queue().items().size();
  QVERIFY(left > 0);
  QVERIFY(frame().queuePane()->summary()->text().contains("(paused)"));
  connectToServer();
  frame().queuePane()->button("Resume Queue")->click();
  QTRY_VERIFY_WITH_TIMEOUT(queue().queue().idle(), kQueueMs);
  QCOMPARE(queue().queue().failed().size(), 0u);
  for (int i = 0; i < kFiles; i += 97)
    QCOMPARE(ReadAll(dir_->path() + "/a/many/f" + QString::number(i) + ".txt"),
             QString::fromLatin1(QByteArray::fromStdString(Bytes(512, i)).toHex()));
}

void QueuePaneTest::uploadsAFolderLineDroppedOnAFileList() {
  const QString b = dir_->path() + "/b/";
  const std::map<std::string, std::string> files = {
      {"up tree/x y.txt", "x y\n"},
      {"up tree/\xC3\xA9t\xC3\xA9/deep.bin", Bytes(150000, 3)},
  };
  for (const auto& [path, content] : files) {
    const QString p = b + QString::fromStdString(path);
    QVERIFY(QDir().mkpath(QFileInfo(p).path()));
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(content));
  }
  root_->write("into/keep.txt", "k\n");
  startServer();
  start();
  connectToServer();
  clickLine(0, lineOf(0, "into"));
  QTRY_COMPARE(App().trees[0].folderName.str(), std::string("into"));
  frame().onCommand(kCmdTwoTrees);
  clickLine(1, 1);  // drive b
  QTRY_VERIFY(lineOf(1, "up tree") >= 0);
  clickLine(1, lineOf(1, "up tree"));
  QTRY_COMPARE(App().trees[1].folderName.str(), std::string("up tree"));

  // The lower tree's folder line dropped on the upper file list.
  std::unique_ptr<QMimeData> mime(FolderDragData(1, App().trees[1].current));
  auto dropOn = [&](int tree) { return DropOn(listArea(tree), mime.get()); };
  QVERIFY(dropOn(0));
  QTRY_VERIFY(queue().queue().done().size() == files.size());
  QCOMPARE(queue().queue().failed().size(), 0u);
  for (const auto& [path, content] : files)
    QVERIFY2(root_->read("into/" + path) == content, path.c_str());
  // The same folder dropped into itself is refused.
  QVERIFY(dropOn(1));
  QTRY_VERIFY(messages_.contains("A folder cannot be copied into itself"));
}

void QueuePaneTest::copiesSeveralSelectedFilesThroughTheQueue_data() {
  QTest::addColumn<int>("way");
  QTest::newRow("download by command") << int(kDownloadCommand);
  QTest::newRow("upload by command") << int(kUploadCommand);
  QTest::newRow("upload by drag onto the server's list") << int(kUploadDrag);
}

// Several files of a list go through the queue, not file by file on the
// section's connection: the copy is confirmed once (Yes to all) before
// they are queued, they arrive whole, the list's selection is cleared, and
// a list showing the target folder lists it again when the queue is done.
void QueuePaneTest::copiesSeveralSelectedFilesThroughTheQueue() {
  QFETCH(int, way);
  const bool download = way == kDownloadCommand;
  for (const auto& [name, content] : SeveralFiles()) root_->write("several/" + name, content);
  root_->write("into/keep.txt", "k\n");
  WriteLocal(dir_->path() + "/b/several", SeveralFiles());
  startServer();
  start();
  connectToServer();
  const std::string serverFolder = download ? "several" : "into";
  clickLine(0, lineOf(0, serverFolder));
  QTRY_COMPARE(App().trees[0].folderName.str(), serverFolder);
  const int source = download ? 0 : 1;
  if (!download) {
    frame().onCommand(kCmdTwoTrees);
    clickLine(1, 1);  // drive b
    QTRY_VERIFY(lineOf(1, "several") >= 0);
    clickLine(1, lineOf(1, "several"));
    QTRY_COMPARE(App().trees[1].folderName.str(), std::string("several"));
  }
  const FileRows& rows = app_->doc().list(source).rows();
  QTRY_COMPARE(rows.count(), int(SeveralFiles().size()));
  QAbstractItemView* list = frame().explorer()->listView(source)->currentView();
  const QRect first = list->visualRect(list->model()->index(0, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
  QTRY_COMPARE(App().activeTree, source);
  frame().onCommand(kCmdSelectAll);
  QCOMPARE(rows.selectedCount(), rows.count());

  int confirmations = 0;
  OnModal<CConfirmDlg>([&](CConfirmDlg* dlg) {
    ++confirmations;
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text() == "Yes to &all") b->click();
  });
  switch (way) {
    case kDownloadCommand:
      OnModal<CGetDlg>([](CGetDlg* dlg) {
        dlg->list()->setCurrentIndex(0);
        dlg->accept();
      });
      frame().onCommand(kCmdDownload);
      break;
    case kUploadCommand:
      OnModal<CPutDlg>([](CPutDlg* dlg) { dlg->accept(); });
      frame().onCommand(kCmdUpload);
      break;
    case kUploadDrag: {
      bool dropped = false;
      CFileListCtrl::setDragRunner([&](QWidget*, QMimeData* mime) {
        dropped = DropOn(listArea(0), mime);
        return dropped ? Qt::CopyAction : Qt::IgnoreAction;
      });
      QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first.center());
      QTest::mouseMove(list->viewport(), first.center() + QPoint(40, 30));
      QTRY_VERIFY(dropped);
      CFileListCtrl::setDragRunner(nullptr);
      break;
    }
  }
  waitForQueue(SeveralFiles().size());
  QCOMPARE(confirmations, 1);
  const QString target =
      download ? dir_->path() + "/a" : QString::fromStdString(root_->str()) + "/into";
  QCOMPARE(Mismatch(target, SeveralFiles()), QString());
  QCOMPARE(rows.selectedCount(), 0);
  // The server's list shows what arrived once the queue is done.
  if (!download) QTRY_COMPARE(app_->doc().list(0).rows().count(), int(SeveralFiles().size()) + 1);
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
}

void QueuePaneTest::copiesAFolderThroughTheQueue_data() {
  QTest::addColumn<bool>("betweenServers");
  QTest::newRow("from one server to another") << true;
  QTest::newRow("from one local folder to another") << false;
}

// A folder line of the upper tree dropped on the lower file list: its tree
// is copied through the queue, the empty folder included.
void QueuePaneTest::copiesAFolderThroughTheQueue() {
  QFETCH(bool, betweenServers);
  test::TempDir otherRoot;
  std::unique_ptr<test::ServerProcess> other;
  if (betweenServers) {
    for (const auto& [path, content] : SmallTree()) root_->write("tree/" + path, content);
    QVERIFY(QDir(QString::fromStdString(root_->str())).mkpath("tree/nothing here"));
    otherRoot.write("keep.txt", "k\n");
    startServer();
    for (int attempt = 0; attempt < 5 && !(other && other->ok()); ++attempt)
      other = std::make_unique<test::ServerProcess>(
          test::FtpServerCommand({"--root", otherRoot.str(), "--user", "demo:demo", "--port",
                                  std::to_string(FreeLowPort())}));
    QVERIFY(other->ok());
  } else {
    WriteLocal(dir_->path() + "/a/tree", SmallTree());
    QVERIFY(QDir(dir_->path()).mkpath("a/tree/nothing here"));
  }
  start();
  frame().onCommand(kCmdTwoTrees);
  if (betweenServers) {
    connectToServer();
    clickLine(1, 1);  // drive b: the lower tree is the active one
    QTRY_COMPARE(App().activeTree, 1);
    connectToServer(other->port(), "Other server");
    QTRY_COMPARE(app_->doc().list(1).rows().count(), 1);
  } else {
    clickLine(0, 0);  // drive a
    QTRY_VERIFY(lineOf(0, "tree") >= 0);
    clickLine(1, 1);  // drive b
  }
  clickLine(0, lineOf(0, "tree"));
  QTRY_COMPARE(App().trees[0].folderName.str(), std::string("tree"));

  std::unique_ptr<QMimeData> mime(FolderDragData(0, App().trees[0].current));
  QVERIFY(DropOn(listArea(1), mime.get()));
  waitForQueue(SmallTree().size());
  const QString target =
      (betweenServers ? QString::fromStdString(otherRoot.str()) : dir_->path() + "/b") + "/tree";
  QCOMPARE(Mismatch(target, SmallTree()), QString());
  QVERIFY(QDir(target + "/nothing here").exists());
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
  app_.reset();
}

// The pane opens at a quarter of the window, the trees keeping room above
// it; a height the user drags it to stays when it is closed and opened,
// and comes back at the next start.
void QueuePaneTest::paneOpensAtAQuarterOfTheWindowAndKeepsTheUsersHeight() {
  start();
  frame().resize(1000, 760);
  QueuePane* pane = frame().queuePane();
  frame().onCommand(kCmdTransferQueue);
  QVERIFY(pane->isVisible());
  QTRY_VERIFY2(std::abs(pane->height() - frame().height() / 4) <= 2,
               qPrintable(QString::number(pane->height())));
  for (int t = 0; t < 2; ++t)
    QVERIFY2(frame().explorer()->treeView(t)->height() >= 100,
             qPrintable(QString::number(frame().explorer()->treeView(t)->height())));

  frame().resizeDocks({pane}, {320}, Qt::Vertical);
  QTRY_COMPARE(pane->height(), 320);
  frame().onCommand(kCmdTransferQueue);
  QVERIFY(!pane->isVisible());
  frame().onCommand(kCmdTransferQueue);
  QTRY_VERIFY(pane->isVisible());
  QTest::qWait(50);
  QCOMPARE(pane->height(), 320);

  frame().onCommand(kCmdExit);
  app_.reset();
  start();
  frame().resize(1000, 760);
  frame().onCommand(kCmdTransferQueue);
  QTRY_COMPARE(frame().queuePane()->height(), 320);
}

int main(int argc, char** argv) { return RunInOwnHome<QueuePaneTest>(argc, argv); }

#include "queue_pane_test.moc"
