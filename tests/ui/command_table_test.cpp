// Every command of menus 128 and 902 fired as a user fires it (the menu
// bar's item, the toolbar button, the accelerator key, the right-click menu
// of a file row or tree line), each checked by what it visibly does against
// a real server on loopback; and the window's first run and the layout a
// second run brings back.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <memory>

#include "profile/app_settings.h"
#include "model/program_state.h"
#include "engine/vossik_engine.h"
#include "explorer/command_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "ui/about_dlg.h"
#include "ui/capture_dlg.h"
#include "ui/choice_dlgs.h"
#include "ui/com_line_frame.h"
#include "ui/com_line_mode.h"
#include "ui/connect_dlg.h"
#include "ui/file_list_view.h"
#include "ui/gauge_status_bar.h"
#include "ui/main_frame.h"
#include "ui/opt_dlg.h"
#include "ui/qt_print_jobs.h"
#include "ui/qt_prompts.h"
#include "ui/splitter_frame.h"
#include "ui/text_view.h"
#include "ui/transfer_dlgs.h"
#include "ui/tree_view.h"
#include "ui/trelvo_app.h"
#include "ui/view_options.h"
#include "ui_test_support.h"

using namespace trelvo;
using namespace trelvo::ui;
using namespace trelvo::uitest;

namespace {

// How a row fires its command.
enum class Way { Menu, Toolbar, Key, RowMenu, LineMenu };

// What a row sets up and checks.
enum class Effect {
  // Each value selects one case of the switch in commandFiresAndShows, which prepares the state
  // the command needs and checks what it visibly does.
  Connect,
  Disconnect,
  Abort,
  View,
  Download,
  Upload,
  Rename,
  Delete,
  CreateFolder,
  Print,
  PrintSetup,
  Capture,
  Ascii,
  Binary,
  Toolbar,
  StatusBar,
  OneTree,
  TwoTrees,
  Viewer,
  Trace,
  Options,
  Font,
  Confirmations,
  CommandLineOn,
  CommandLineOff,
  About,
  Help,
  SelectAll,
  DeselectAll,
  Invert,
  Exit,
};

// The help window is found by this title; cleanup closes any window that has it, so help never
// carries over into the next row.
const QString kHelpTitle = "Kalvenor FTP Client Help";

}  // namespace

// These declarations let Way and Effect serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Effect)

class CommandTableTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs init before each row of a data-driven test and cleanup after it, so every row
  // gets fresh folders, settings and app.
  void init();
  void cleanup();

  void commandFiresAndShows_data();
  void commandFiresAndShows();
  void firstRunFitsTheScreenWithBothHalves();
  void secondRunRestoresTheLayout();

 private:
  // start builds and shows the app. For rows that need a host, startServer must already have run,
  // because connectToServer reads the server's port.
  void start();
  void startServer(const QString& handler = {});
  void connectToServer();
  // Fires `id` the way `way` says; `line` is the tree line (LineMenu) or the
  // file row name (RowMenu) the menu is opened on.
  void fire(int id, Way way, const QKeySequence& key, int tree, const QString& target);
  // These helpers only send the context-menu event; fire calls arm before them so that a timer is
  // already waiting to click the entry.
  void rowMenu(int tree, const QString& name);
  void lineMenu(int tree, int line);
  // A left click on the file row `name` of `tree`, as a user selects it.
  void clickRow(int tree, const QString& name);
  void clickLine(int tree, int line);
  // Returns -1 when no row has that name.
  int rowOf(int tree, const QString& name) const;
  // Looks in the server's root on disk, not at the client's listing.
  bool onServer(const char* name) const { return std::filesystem::exists(root_->path() / name); }
  void answerMessageBoxes();
  void arm(int id, Way way);

  CMainFrame& frame() { return app_->frame(); }
  CMainDoc& doc() { return app_->doc(); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<test::TempDir> root_;
  std::unique_ptr<test::ServerProcess> server_;
  std::unique_ptr<CTrelvoApp> app_;
  // Polls every kPollMs for a modal message box and answers it, so questions that a row does not
  // script cannot block it.
  QTimer boxes_;
  QStringList messages_;
  // The right-click menu's Download and Upload entries as last shown.
  bool downloadOffered_ = false;
  bool uploadOffered_ = false;
  // The command id that the armed timer clicks once the right-click menu appears.
  int menuId_ = 0;
};

void CommandTableTest::init() {
  // Local navigation makes folders the current directory; the servers a
  // row starts must not inherit one that an earlier row deleted.
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  const QString d = dir_->path();
  // Drives a, b and c are plain folders; only b holds files, and each file's content is its own
  // name, which the Upload row compares.
  for (const char* drive : {"a", "b", "c"}) QVERIFY(QDir(d).mkpath(drive));
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
    QFile f(d + "/b/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(name);
  }
  // The drive list is colon-separated, in the order a, b, c.
  qputenv("TRELVO_DRIVES", (d + "/a:" + d + "/b:" + d + "/c").toLocal8Bit());
  qputenv("TRELVO_PROFILE", (d + "/Trelvo.WRK").toLocal8Bit());
  // Clearing the stored QSettings lets each row start as a first run.
  QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
  // What an earlier row's program left in the settings (a shown trace, a
  // hidden status bar) does not reach the next one.
  ResetSettings();
  messages_.clear();
  // UniqueConnection keeps the connect from stacking up as init runs for each row on the same
  // timer; without it, every tick would answer boxes once per earlier row.
  connect(&boxes_, &QTimer::timeout, this, &CommandTableTest::answerMessageBoxes,
          Qt::UniqueConnection);
  boxes_.start(kPollMs);
}

void CommandTableTest::cleanup() {
  // The poller stops first, so it does not act on windows that are closing. The app is torn down
  // while its server and folders still exist, then those go too.
  boxes_.stop();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == kHelpTitle) w->close();
  app_.reset();
  server_.reset();
  root_.reset();
  dir_.reset();
}

// Questions are answered Yes (or Ok): the command goes on.
void CommandTableTest::answerMessageBoxes() {
  // Only QMessageBox is handled here; the rows answer other dialogs through OnModal.
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  messages_ << box->text();
  // Yes is preferred over Ok, and only the first button found is clicked.
  for (auto b : {QMessageBox::Yes, QMessageBox::Ok})
    if (QAbstractButton* button = box->button(b)) {
      button->click();
      return;
    }
}

void CommandTableTest::start() {
  app_ = std::make_unique<CTrelvoApp>();
  // These timeouts bound each network wait, so a server that stops answering fails the row within
  // seconds.
  app_->engine().setConnectTimeout(std::chrono::seconds(5));
  app_->engine().setReplyTimeout(std::chrono::seconds(10));
  app_->engine().setDataTimeout(std::chrono::seconds(10));
  StartOptions options;
  // The start-up command is skipped, so the window opens in the same state for every row.
  options.runStartUpCommand = false;
  app_->InitInstance(options);
  QVERIFY(QTest::qWaitForWindowExposed(&frame()));
  frame().startUp();
  // The frame is activated and waited on so that the key clicks of the Key rows reach it.
  frame().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&frame()));
}

void CommandTableTest::startServer(const QString& handler) {
  // Each call makes a new root holding README.txt, which most file rows act on, and slow/x.txt,
  // whose folder the Abort row lists.
  root_ = std::make_unique<test::TempDir>();
  root_->write("README.txt", "hello\n");
  root_->write("slow/x.txt", "x\n");
  // Up to five servers are started, each on a port newly chosen by FreeLowPort; the loop stops at
  // the first that reports ok, and the QVERIFY after it fails the row if none did.
  for (int attempt = 0; attempt < 5 && !(server_ && server_->ok()); ++attempt) {
    std::vector<std::string> args{"--root", root_->str(),
                                  "--user", "demo:demo",
                                  "--port", std::to_string(FreeLowPort(5000, 5000))};
    if (!handler.isEmpty()) {
      args.push_back("--handler");
      args.push_back(std::string(TRELVO_UI_TEST_DIR) + "/ui_handlers.py:" + handler.toStdString());
    }
    server_ = std::make_unique<test::ServerProcess>(test::FtpServerCommand(args));
  }
  QVERIFY(server_->ok());
}

// presetConnection supplies the answers for the connection, so no dialog needs filling in. Tree
// 0's count goes to 5 on connect; the Disconnect row then expects 4.
void CommandTableTest::connectToServer() {
  ConnectParameters p;
  p.connectionName = "Test server";
  p.hostName = "127.0.0.1";
  p.hostTypeKeyword = "UNIX";
  p.hostType = 1;
  p.port = server_->port();
  p.login = "demo";
  p.password = "demo";
  app_->prompts().presetConnection(p);
  frame().onCommand(kCmdConnect);
  QCOMPARE(App().trees[0].count, 5);
}

int CommandTableTest::rowOf(int tree, const QString& name) const {
  const FileRows& rows = app_->doc().list(tree).rows();
  for (int r = 0; r < rows.count(); ++r)
    if (QString::fromStdString(rows.at(r).name) == name) return r;
  return -1;
}

// Clicks the centre of the row in whichever view is current, then checks that the core, not just
// the view, marks the row selected.
void CommandTableTest::clickRow(int tree, const QString& name) {
  const int row = rowOf(tree, name);
  QVERIFY2(row >= 0, qPrintable(name));
  QAbstractItemView* view = frame().explorer()->listView(tree)->currentView();
  const QRect r = view->visualRect(view->model()->index(row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QVERIFY(doc().list(tree).rows().at(row).selected);
}

void CommandTableTest::clickLine(int tree, int line) {
  CTreeListBox* view = frame().explorer()->treeView(tree);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(line).center());
}

// Clicks the entry `id` of the right-click menu once it is up, noting which
// of Download and Upload it offered.
void CommandTableTest::arm(int id, Way) {
  menuId_ = id;
  auto* timer = new QTimer(this);
  // The counter lives on the heap because the lambda runs long after arm returns; it is freed when
  // the timer stops.
  auto* waited = new int(0);
  connect(timer, &QTimer::timeout, this, [this, timer, waited] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu && ++*waited * kPollMs < kModalTimeoutMs) return;
    timer->stop();
    timer->deleteLater();
    delete waited;
    if (!menu) return;
    // The offered entries are recorded before the click, since clicking closes the menu.
    for (QAction* a : menu->actions()) {
      if (a->data().toInt() == kCmdDownload) downloadOffered_ = a->isEnabled();
      if (a->data().toInt() == kCmdUpload) uploadOffered_ = a->isEnabled();
    }
    // An entry is clicked only when its data matches the armed id and it is enabled; otherwise the
    // menu is closed, so the row's own checks report the failure instead of hanging.
    for (QAction* a : menu->actions())
      if (a->data().toInt() == menuId_ && a->isEnabled()) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    menu->close();
  });
  timer->start(kPollMs);
}

void CommandTableTest::rowMenu(int tree, const QString& name) {
  const int row = rowOf(tree, name);
  QVERIFY2(row >= 0, qPrintable(name));
  QAbstractItemView* view = frame().explorer()->listView(tree)->currentView();
  const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
  // The event carries both the local point and its global position, as a real right click does,
  // and is sent synchronously.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &event);
}

void CommandTableTest::lineMenu(int tree, int line) {
  CTreeListBox* view = frame().explorer()->treeView(tree);
  const QPoint at = view->rowRect(line).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &event);
}

// The menu bar's item of `id` in the menus shown now (128 or 902).
QAction* BarAction(QMainWindow& window, int id) {
  for (QAction* top : window.menuBar()->actions())
    if (QMenu* menu = top->menu())
      for (QAction* a : menu->actions())
        if (a->data().toInt() == id) return a;
  return nullptr;
}

void CommandTableTest::fire(int id, Way way, const QKeySequence& key, int tree,
                            const QString& target) {
  // For Menu and Toolbar, QTRY_VERIFY waits for the action to become enabled, since command state
  // can lag behind the selection made just before.
  switch (way) {
    case Way::Menu: {
      QAction* a = BarAction(frame(), id);
      QVERIFY2(a, "no menu item");
      QTRY_VERIFY(a->isEnabled());
      a->trigger();
      break;
    }
    case Way::Toolbar: {
      QAction* a = frame().toolbarAction(id);
      QVERIFY2(a, "no toolbar button");
      QTRY_VERIFY(a->isEnabled());
      // The button widget, not the action, is clicked, so the toolbar's own path is exercised; it
      // must also be visible.
      QWidget* button = frame().toolBar()->widgetForAction(a);
      QVERIFY(button && button->isVisible());
      QTest::mouseClick(button, Qt::LeftButton);
      break;
    }
    case Way::Key:
      // Only the first key combination of the sequence is sent, split into its key and its
      // modifiers.
      QTest::keyClick(&frame(), Qt::Key(key[0].key()), key[0].keyboardModifiers());
      break;
    case Way::RowMenu:
      arm(id, way);
      rowMenu(tree, target);
      break;
    case Way::LineMenu:
      arm(id, way);
      // For LineMenu the target holds the tree line number as text.
      lineMenu(tree, target.toInt());
      break;
  }
}

void CommandTableTest::commandFiresAndShows_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<Way>("way");
  QTest::addColumn<QKeySequence>("key");
  QTest::addColumn<Effect>("effect");
  // An empty sequence is used for every row that fires its command without a key.
  const QKeySequence none;
  struct Row {
    const char* name;
    int id;
    Way way;
    QKeySequence key;
    Effect effect;
  };
  const Row rows[] = {
      {"Connect menu", kCmdConnect, Way::Menu, none, Effect::Connect},
      {"Connect button", kCmdConnect, Way::Toolbar, none, Effect::Connect},
      {"Connect F2", kCmdConnect, Way::Key, QKeySequence(Qt::Key_F2), Effect::Connect},
      {"Disconnect menu", kCmdDisconnect, Way::Menu, none, Effect::Disconnect},
      {"Disconnect button", kCmdDisconnect, Way::Toolbar, none, Effect::Disconnect},
      {"Disconnect Shift+F2", kCmdDisconnect, Way::Key, QKeySequence(Qt::SHIFT | Qt::Key_F2),
       Effect::Disconnect},
      {"Abort menu", kCmdAbortMenu, Way::Menu, none, Effect::Abort},
      {"Abort button", kCmdAbortButton, Way::Toolbar, none, Effect::Abort},
      {"View menu", kCmdView, Way::Menu, none, Effect::View},
      {"View button", kCmdView, Way::Toolbar, none, Effect::View},
      {"View row menu", kCmdView, Way::RowMenu, none, Effect::View},
      {"Download menu", kCmdDownload, Way::Menu, none, Effect::Download},
      {"Download button", kCmdDownload, Way::Toolbar, none, Effect::Download},
      {"Download row menu", kCmdDownload, Way::RowMenu, none, Effect::Download},
      {"Upload menu", kCmdUpload, Way::Menu, none, Effect::Upload},
      {"Upload button", kCmdUpload, Way::Toolbar, none, Effect::Upload},
      {"Upload row menu", kCmdUpload, Way::RowMenu, none, Effect::Upload},
      {"Rename menu", kCmdRename, Way::Menu, none, Effect::Rename},
      {"Rename button", kCmdRename, Way::Toolbar, none, Effect::Rename},
      {"Rename row menu", kCmdRename, Way::RowMenu, none, Effect::Rename},
      {"Delete menu", kCmdDelete, Way::Menu, none, Effect::Delete},
      {"Delete button", kCmdDelete, Way::Toolbar, none, Effect::Delete},
      {"Delete key", kCmdDelete, Way::Key, QKeySequence(Qt::Key_Delete), Effect::Delete},
      {"Delete row menu", kCmdDelete, Way::RowMenu, none, Effect::Delete},
      {"Create Folder menu", kCmdCreateFolder, Way::Menu, none, Effect::CreateFolder},
      {"Create Folder button", kCmdCreateFolder, Way::Toolbar, none, Effect::CreateFolder},
      {"Create Folder line menu", kCmdCreateFolder, Way::LineMenu, none, Effect::CreateFolder},
      {"Print menu", kCmdPrint, Way::Menu, none, Effect::Print},
      {"Print button", kCmdPrint, Way::Toolbar, none, Effect::Print},
      {"Print Ctrl+P", kCmdPrint, Way::Key, QKeySequence(Qt::CTRL | Qt::Key_P), Effect::Print},
      {"Print row menu", kCmdPrint, Way::RowMenu, none, Effect::Print},
      {"Print Setup menu", kCmdPrintSetup, Way::Menu, none, Effect::PrintSetup},
      {"Capture menu", kCmdCapture, Way::Menu, none, Effect::Capture},
      {"ASCII menu", kCmdAscii, Way::Menu, none, Effect::Ascii},
      {"ASCII button", kCmdAscii, Way::Toolbar, none, Effect::Ascii},
      {"Binary menu", kCmdBinary, Way::Menu, none, Effect::Binary},
      {"Binary button", kCmdBinary, Way::Toolbar, none, Effect::Binary},
      {"Toolbar menu", kCmdToolbar, Way::Menu, none, Effect::Toolbar},
      {"Status Bar menu", kCmdStatusBar, Way::Menu, none, Effect::StatusBar},
      {"One tree menu", kCmdOneTree, Way::Menu, none, Effect::OneTree},
      {"One tree button", kCmdOneTree, Way::Toolbar, none, Effect::OneTree},
      {"Two trees menu", kCmdTwoTrees, Way::Menu, none, Effect::TwoTrees},
      {"Two trees button", kCmdTwoTrees, Way::Toolbar, none, Effect::TwoTrees},
      {"Viewer menu", kCmdViewer, Way::Menu, none, Effect::Viewer},
      {"Trace menu", kCmdTrace, Way::Menu, none, Effect::Trace},
      {"Options menu", kCmdOptions, Way::Menu, none, Effect::Options},
      {"Options button", kCmdOptions, Way::Toolbar, none, Effect::Options},
      {"Font menu", kCmdFont, Way::Menu, none, Effect::Font},
      {"Confirmations menu", kCmdConfirmations, Way::Menu, none, Effect::Confirmations},
      {"Command Line menu", kCmdCommandLine, Way::Menu, none, Effect::CommandLineOn},
      {"About menu", kCmdAbout, Way::Menu, none, Effect::About},
      {"Help Index menu", kCmdHelpIndex, Way::Menu, none, Effect::Help},
      {"Using Help menu", kCmdUsingHelp, Way::Menu, none, Effect::Help},
      {"Help button", kCmdContextHelp, Way::Toolbar, none, Effect::Help},
      {"Help Shift+F1", kCmdContextHelpKey, Way::Key, QKeySequence(Qt::SHIFT | Qt::Key_F1),
       Effect::Help},
      {"Select All menu", kCmdSelectAll, Way::Menu, none, Effect::SelectAll},
      {"Deselect All menu", kCmdDeselectAll, Way::Menu, none, Effect::DeselectAll},
      {"Invert Selection menu", kCmdInvertSelection, Way::Menu, none, Effect::Invert},
      {"Exit menu", kCmdExit, Way::Menu, none, Effect::Exit},
  };
  // Each row's name becomes its data tag.
  for (const Row& r : rows) QTest::newRow(r.name) << r.id << r.way << r.key << r.effect;
  // Menu 902, in front while the command line is: the same handlers.
  QTest::newRow("End Command Line menu 902")
      << int(kCmdCommandLine) << Way::Menu << none << Effect::CommandLineOff;
  QTest::newRow("ASCII menu 902") << int(kCmdAscii) << Way::Menu << none << Effect::Ascii;
  QTest::newRow("Binary menu 902") << int(kCmdBinary) << Way::Menu << none << Effect::Binary;
  QTest::newRow("About menu 902") << int(kCmdAbout) << Way::Menu << none << Effect::About;
  QTest::newRow("Help Index menu 902") << int(kCmdHelpIndex) << Way::Menu << none << Effect::Help;
  QTest::newRow("Exit menu 902") << int(kCmdExit) << Way::Menu << none << Effect::Exit;
}

void CommandTableTest::commandFiresAndShows() {
  QFETCH(int, id);
  QFETCH(Way, way);
  QFETCH(QKeySequence, key);
  QFETCH(Effect, effect);
  // The menu set is chosen from the data tag rather than from a data column.
  const bool in902 = QByteArray(QTest::currentDataTag()).endsWith(" 902");
  // Only the Abort row needs the server whose listing never ends.
  const bool stalls = effect == Effect::Abort;
  startServer(stalls ? "StallingListHandler" : QString());
  start();
  // Copy and print confirmations are turned off, so these rows show only the dialog they check.
  Settings().confirmCopy = false;
  Settings().confirmPrint = false;
  // Every other effect needs a connected host before it fires.
  const bool needsHost =
      effect != Effect::Connect && effect != Effect::SelectAll && effect != Effect::DeselectAll &&
      effect != Effect::Invert && effect != Effect::OneTree && effect != Effect::TwoTrees &&
      effect != Effect::Exit && effect != Effect::CommandLineOff && effect != Effect::CommandLineOn;
  if (needsHost) connectToServer();
  if (in902) {
    frame().onCommand(kCmdCommandLine);
    QVERIFY(frame().commandLine()->active());
  }
  const QString d = dir_->path();
  QString shownTitle;
  // Records the title of the dialog a row's OnModal handler saw, for the check after fire.
  auto title = [&shownTitle](QDialog* dlg) { shownTitle = dlg->windowTitle(); };
  // The lower half shows drive b's three files.
  auto openDriveB = [&] {
    clickLine(1, 1);
    QCOMPARE(doc().list(1).rows().count(), 3);
  };
  // The server's README.txt selected in the upper list (a right click
  // selects it itself).
  auto selectReadme = [&] {
    if (way != Way::RowMenu) clickRow(0, "README.txt");
  };

  switch (effect) {
    case Effect::Connect:
      // The handler is registered before fire because the dialog is modal and fire does not return
      // until it closes.
      OnModal<CConnectDlg>([&](CConnectDlg* dlg) {
        title(dlg);
        dlg->connectionNameBox()->setEditText("Test server");
        dlg->hostNameEdit()->setText("127.0.0.1");
        dlg->portEdit()->setText(QString::number(server_->port()));
        dlg->loginEdit()->setText("demo");
        dlg->passwordEdit()->setText("demo");
        dlg->connectButton()->click();
      });
      fire(id, way, key, 0, {});
      QCOMPARE(shownTitle, QString("Connect To Host"));
      QCOMPARE(App().trees[0].count, 5);
      QVERIFY(frame().disconnectItemShown());
      break;
    case Effect::Disconnect:
      OnModal<CDisconnectDlg>([&](CDisconnectDlg* dlg) {
        title(dlg);
        dlg->accept();
      });
      fire(id, way, key, 0, {});
      QCOMPARE(App().trees[0].count, 4);
      QVERIFY(!frame().disconnectItemShown());
      break;
    // A single-shot timer fires the Abort 600 ms into the click on "slow", whose listing never
    // ends. firedAt > 0 shows the abort happened while the click was still running, and the second
    // check requires the click to return within 3000 ms of it.
    case Effect::Abort: {
      // A listing that never ends, ended by the Abort.
      qint64 firedAt = -1;
      QElapsedTimer clock;
      QTimer abort;
      abort.setSingleShot(true);
      connect(&abort, &QTimer::timeout, this, [&] {
        firedAt = clock.elapsed();
        fire(id, way, key, 0, {});
      });
      abort.start(600);
      clock.start();
      int slow = -1;
      for (int i = 0; i < doc().tree(0).items().count(); ++i)
        if (doc().tree(0).items().at(i).text == "slow") slow = i;
      QVERIFY(slow > 0);
      clickLine(0, slow);
      QVERIFY2(firedAt > 0, qPrintable(QString::number(clock.elapsed())));
      QVERIFY2(clock.elapsed() - firedAt < 3000, qPrintable(QString::number(clock.elapsed())));
      // After the abort the app must no longer be busy.
      QCOMPARE(App().busy, 0);
      break;
    }
    case Effect::View:
      selectReadme();
      fire(id, way, key, 0, "README.txt");
      // QTRY_VERIFY lets the viewer settle before the check; a bottomRow above 0 means the lower
      // pane was given height.
      QTRY_VERIFY(Settings().viewerShown);
      QVERIFY(frame().explorer()->textView()->loadedPath().endsWith("README.txt"));
      QVERIFY(frame().explorer()->bottomRow() > 0);
      break;
    case Effect::Download:
      selectReadme();
      OnModal<CGetDlg>([&](CGetDlg* dlg) {
        title(dlg);
        // Index 0 picks the first target in the dialog's list; the file is expected on drive a.
        dlg->list()->setCurrentIndex(0);
        dlg->accept();
      });
      fire(id, way, key, 0, "README.txt");
      // The double space is part of the expected title.
      QCOMPARE(shownTitle, QString("Download  selected files into Local Drive"));
      QTRY_VERIFY(QFile::exists(d + "/a/README.txt"));
      // A right click on a server file offers Download only.
      if (way == Way::RowMenu) QVERIFY(downloadOffered_ && !uploadOffered_);
      break;
    case Effect::Upload:
      openDriveB();
      if (way != Way::RowMenu) clickRow(1, "two.txt");
      OnModal<CPutDlg>([&](CPutDlg* dlg) {
        title(dlg);
        dlg->accept();
      });
      fire(id, way, key, 1, "two.txt");
      QCOMPARE(shownTitle, QString("Upload selected files to a Remote Host"));
      QTRY_VERIFY(onServer("two.txt"));
      // init wrote each file's name as its content, so the server copy must read "two.txt".
      QCOMPARE(QString::fromStdString(root_->read("two.txt")), QString("two.txt"));
      if (way == Way::RowMenu) QVERIFY(uploadOffered_ && !downloadOffered_);
      break;
    case Effect::Rename:
      selectReadme();
      OnModal<CRenameDlg>([&](CRenameDlg* dlg) {
        title(dlg);
        dlg->newNameEdit()->setText("renamed.txt");
        dlg->accept();
      });
      fire(id, way, key, 0, "README.txt");
      QCOMPARE(shownTitle, QString("Rename File/Folder"));
      QVERIFY(onServer("renamed.txt"));
      QVERIFY(!onServer("README.txt"));
      QVERIFY(rowOf(0, "renamed.txt") >= 0);
      break;
    case Effect::Delete:
      selectReadme();
      OnModal<CConfirmDlg>([&](CConfirmDlg* dlg) {
        title(dlg);
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
          if (b->text() == "&Yes") b->click();
      });
      fire(id, way, key, 0, "README.txt");
      QCOMPARE(shownTitle, QString("Kalvenor FTP Client"));
      QVERIFY(!onServer("README.txt"));
      QCOMPARE(rowOf(0, "README.txt"), -1);
      break;
    case Effect::CreateFolder: {
      OnModal<CMkdirDlg>([&](CMkdirDlg* dlg) {
        title(dlg);
        dlg->newNameEdit()->setText("made");
        dlg->accept();
      });
      // The host's header line: the server's root is the current folder.
      fire(id, way, key, 0, QString::number(doc().tree(0).firstItem(3)));
      QCOMPARE(shownTitle, QString("Create new folder"));
      QVERIFY(onServer("made"));
      bool line = false;
      for (int i = 0; i < doc().tree(0).items().count(); ++i)
        line = line || doc().tree(0).items().at(i).text == "made";
      QVERIFY(line);
      break;
    }
    case Effect::Print: {
      selectReadme();
      const QString pdf = d + "/readme.pdf";
      // The print goes to a PDF at this path, and a non-empty file shows that the job ran.
      app_->printJobs().setOutputFileHook([pdf] { return pdf; });
      fire(id, way, key, 0, "README.txt");
      QTRY_VERIFY(QFileInfo(pdf).size() > 0);
      break;
    }
    case Effect::PrintSetup: {
      bool shown = false;
      OnModal<QPageSetupDialog>([&](QPageSetupDialog* dlg) {
        shown = true;
        dlg->reject();
      });
      fire(id, way, key, 0, {});
      QVERIFY(shown);
      break;
    }
    case Effect::Capture:
      OnModal<CCaptureDlg>([&](CCaptureDlg* dlg) {
        title(dlg);
        dlg->fileEdit()->setText(d + "/capture.txt");
        dlg->accept();
      });
      fire(id, way, key, 0, {});
      QCOMPARE(shownTitle, QString("Capture control port traffic to Disk File"));
      QVERIFY(frame().gaugeStatusBar()->paneText(0).startsWith("Capture has been switched on"));
      QVERIFY(QFile::exists(d + "/capture.txt"));
      break;
    case Effect::Ascii:
      fire(id, way, key, 0, {});
      QCOMPARE(App().transferType, int(kTypeAscii));
      QVERIFY(frame().windowTitle().endsWith("ASCII]"));
      break;
    case Effect::Binary:
      // ASCII is set first; otherwise firing Binary would not change the mode.
      frame().onCommand(kCmdAscii);
      QVERIFY(frame().windowTitle().endsWith("ASCII]"));
      fire(id, way, key, 0, {});
      QCOMPARE(App().transferType, int(kTypeBinary));
      QVERIFY(frame().windowTitle().endsWith("Binary]"));
      break;
    case Effect::Toolbar:
      QVERIFY(frame().toolBar()->isVisible());
      fire(id, way, key, 0, {});
      QVERIFY(!frame().toolBar()->isVisible());
      break;
    case Effect::StatusBar:
      QVERIFY(frame().gaugeStatusBar()->isVisible());
      fire(id, way, key, 0, {});
      QVERIFY(!frame().gaugeStatusBar()->isVisible());
      break;
    case Effect::OneTree:
      // lowerRow is 0 when the lower half is collapsed, and over 100 when both trees are shown.
      QVERIFY(frame().explorer()->lowerRow() > 100);
      fire(id, way, key, 0, {});
      QCOMPARE(frame().explorer()->lowerRow(), 0);
      break;
    case Effect::TwoTrees:
      frame().onCommand(kCmdOneTree);
      QCOMPARE(frame().explorer()->lowerRow(), 0);
      fire(id, way, key, 0, {});
      QVERIFY(frame().explorer()->lowerRow() > 100);
      QVERIFY(frame().explorer()->treeView(1)->isVisible());
      break;
    case Effect::Viewer:
      fire(id, way, key, 0, {});
      QVERIFY(frame().explorer()->textView()->isVisible());
      QVERIFY(frame().explorer()->bottomRow() > 0);
      QCOMPARE(frame().explorer()->textView()->currentIndex(), 1);
      break;
    case Effect::Trace:
      fire(id, way, key, 0, {});
      QVERIFY(frame().explorer()->textView()->traceArea()->isVisible());
      QVERIFY(frame().explorer()->bottomRow() > 0);
      break;
    case Effect::Options:
      OnModal<CSettingsSheet>([&](CSettingsSheet* dlg) {
        title(dlg);
        dlg->reject();
      });
      fire(id, way, key, 0, {});
      QCOMPARE(shownTitle, QString("View Options"));
      break;
    case Effect::Font: {
      bool shown = false;
      OnModal<QFontDialog>([&](QFontDialog* dlg) {
        shown = true;
        dlg->reject();
      });
      fire(id, way, key, 0, {});
      QVERIFY(shown);
      break;
    }
    case Effect::Confirmations:
      OnModal<COptDlg>([&](COptDlg* dlg) {
        title(dlg);
        dlg->reject();
      });
      fire(id, way, key, 0, {});
      QCOMPARE(shownTitle, QString("Confirmations"));
      break;
    case Effect::CommandLineOn:
      fire(id, way, key, 0, {});
      QVERIFY(frame().commandLine()->active());
      QVERIFY(frame().commandLine()->window()->isVisible());
      QVERIFY(!frame().explorer()->isVisible());
      // The command line shows three menus in the bar; the explorer shows five.
      QCOMPARE(frame().menuBar()->actions().size(), 3);
      break;
    case Effect::CommandLineOff:
      QVERIFY(frame().commandLine()->active());
      // While the command line is on, the same item reads "&End Command Line".
      QCOMPARE(BarAction(frame(), kCmdCommandLine)->text(), QString("&End Command Line"));
      fire(id, way, key, 0, {});
      QVERIFY(!frame().commandLine()->active());
      QVERIFY(frame().explorer()->isVisible());
      QCOMPARE(frame().menuBar()->actions().size(), 5);
      break;
    case Effect::About:
      OnModal<CAboutDlg>([&](CAboutDlg* dlg) {
        title(dlg);
        dlg->reject();
      });
      fire(id, way, key, 0, {});
      QCOMPARE(shownTitle, QString("About FTP Client"));
      break;
    case Effect::Help: {
      fire(id, way, key, 0, {});
      bool shown = false;
      // The help window is found by its title among the top-level windows; cleanup closes it.
      for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || (w->windowTitle() == kHelpTitle && w->isVisible());
      QVERIFY(shown);
      break;
    }
    case Effect::SelectAll:
    case Effect::DeselectAll:
    case Effect::Invert: {
      openDriveB();
      FileListPane& list = doc().list(1);
      // DeselectAll starts with all three files selected, and Invert with two.txt selected. The
      // expected counts are 3, 3 − 1 = 2, and 0.
      if (effect == Effect::DeselectAll) frame().onCommand(kCmdSelectAll);
      if (effect == Effect::Invert) clickRow(1, "two.txt");
      fire(id, way, key, 1, {});
      const int expected = effect == Effect::SelectAll ? 3 : effect == Effect::Invert ? 2 : 0;
      QCOMPARE(list.rows().selectedCount(), expected);
      // What the view shows follows the core.
      QCOMPARE(
          frame().explorer()->listView(1)->currentView()->selectionModel()->selectedRows().size(),
          expected);
      break;
    }
    case Effect::Exit:
      fire(id, way, key, 0, {});
      QTRY_VERIFY(!frame().isVisible());
      break;
  }
}

// A new profile on a screen: the window takes most of the available area,
// centred, and both halves are tall enough to work in.
void CommandTableTest::firstRunFitsTheScreenWithBothHalves() {
  start();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect g = frame().geometry();
  // The window must fill at least three quarters of the width and of the height (less 40 px of
  // slack). For example, an available area of 1920×1040 needs at least 1440×740.
  QVERIFY2(g.width() >= available.width() * 3 / 4, qPrintable(QString::number(g.width())));
  QVERIFY2(g.height() >= available.height() * 3 / 4 - 40, qPrintable(QString::number(g.height())));
  QVERIFY(frame().explorer()->twoTreesShown());
  // Each tree and each list of both halves must be at least 120 px tall.
  for (int t = 0; t < 2; ++t) {
    QVERIFY2(frame().explorer()->treeView(t)->height() >= 120,
             qPrintable(QString::number(frame().explorer()->treeView(t)->height())));
    QVERIFY(frame().explorer()->listView(t)->height() >= 120);
  }
  // Columns fit their text: a long name is not cut in the report.
  QFile f(dir_->path() + "/b/a-rather-long-file-name-for-the-column.txt");
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  CFileListCtrl* list = frame().explorer()->listView(1);
  list->setLongFormat(true);
  clickLine(1, 1);
  QHeaderView* header = list->reportView()->header();
  const int nameWidth = list->reportView()->fontMetrics().horizontalAdvance(
      "a-rather-long-file-name-for-the-column.txt");
  QVERIFY2(header->sectionSize(0) >= nameWidth,
           qPrintable(QString::number(header->sectionSize(0))));
  QVERIFY(header->sectionSize(0) <= 320);
  // The date column (section 2) must fit the date of row 0.
  const QString date = QString::fromStdString(doc().list(1).rows().at(0).date);
  QVERIFY(!date.isEmpty());
  QVERIFY(header->sectionSize(2) >= list->reportView()->fontMetrics().horizontalAdvance(date));
}

// Split, column width, window size and the toolbar's place changed in one
// run come back in the next one started in the same home.
void CommandTableTest::secondRunRestoresTheLayout() {
  start();
  // Each layout change is made directly: the size, a one-third/two-thirds split (a total of 480
  // gives 160/320), column 1 at 137 px, and the toolbar moved to the left.
  frame().resize(700, 520);
  QTest::qWait(50);
  QSplitter* outer = frame().explorer()->findChild<QSplitter*>();
  QVERIFY(outer);
  const int total = outer->sizes().value(0) + outer->sizes().value(1);
  outer->setSizes({total / 3, total - total / 3});
  QHeaderView* header = frame().explorer()->listView(0)->reportView()->header();
  header->resizeSection(1, 137);
  // removeToolBar hides the bar, so it is shown again after being added at the left.
  frame().removeToolBar(frame().toolBar());
  frame().addToolBar(Qt::LeftToolBarArea, frame().toolBar());
  frame().toolBar()->show();
  QTest::qWait(50);
  const QSize size = frame().size();
  const int upper = frame().explorer()->upperRow();
  const int lower = frame().explorer()->lowerRow();
  // Exiting and resetting the in-memory settings means the second start can only find the layout
  // in what the first run saved to its profile.
  frame().onCommand(kCmdExit);
  QVERIFY(!frame().isVisible());
  app_.reset();
  ResetSettings();

  start();
  QCOMPARE(frame().size(), size);
  QCOMPARE(frame().toolBarArea(frame().toolBar()), Qt::LeftToolBarArea);
  QVERIFY(frame().toolBar()->isVisible());
  // The split may differ by up to 2 px after the restore; size, toolbar area and column width must
  // match exactly.
  QVERIFY2(std::abs(frame().explorer()->upperRow() - upper) <= 2,
           qPrintable(QString("%1 %2").arg(frame().explorer()->upperRow()).arg(upper)));
  QVERIFY(std::abs(frame().explorer()->lowerRow() - lower) <= 2);
  QCOMPARE(frame().explorer()->listView(0)->reportView()->header()->sectionSize(1), 137);
}

int main(int argc, char** argv) { return RunInOwnHome<CommandTableTest>(argc, argv); }

#include "command_table_test.moc"
