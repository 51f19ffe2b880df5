// The Trelvo window on the offscreen platform: start-up, connecting through
// the Connect dialog to a real server on loopback, navigating both trees,
// the file lists, the command rules while busy, the transfer type and the
// title, View Options, the trace pane and capture of a login, the Exit
// questions, Abort against a stalling server, a drag from the upper list
// onto the lower tree, and the command line in front of the explorer and back.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "profile/app_settings.h"
#include "model/program_state.h"
#include "engine/vossik_engine.h"
#include "explorer/command_state.h"
#include "explorer/connection_commands.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "transfer/progress.h"
#include "ui/capture_dlg.h"
#include "ui/cli_connect_dlg.h"
#include "ui/com_line_frame.h"
#include "ui/com_line_mode.h"
#include "ui/com_line_view.h"
#include "ui/command_output_edit.h"
#include "ui/connect_dlg.h"
#include "ui/file_list_view.h"
#include "ui/gauge_status_bar.h"
#include "ui/main_frame.h"
#include "ui/password_dlgs.h"
#include "ui/qt_prompts.h"
#include "ui/splitter_frame.h"
#include "ui/text_view.h"
#include "ui/tree_view.h"
#include "ui/trelvo_app.h"
#include "ui/view_options.h"
#include "ui_test_support.h"

using namespace trelvo;
using namespace trelvo::ui;
using namespace trelvo::uitest;

namespace {

// A second user of the test server, whose password is looked for in the
// trace pane and the capture file.
constexpr const char* kTracerPassword = "Vq8-xylophone";

// The lines of a tree as "text/image".
QStringList Lines(const TreePane& tree) {
  QStringList out;
  for (int i = 0; i < tree.items().count(); ++i)
    out << QString::fromStdString(tree.items().at(i).text) + "/" +
               QString::number(tree.items().at(i).image);
  return out;
}

QStringList Names(const FileListPane& list) {
  QStringList out;
  for (int i = 0; i < list.rows().count(); ++i)
    out << QString::fromStdString(list.rows().at(i).name);
  return out;
}

// How a host of the test server is named: its header line, host lists,
// captions and the title.
std::string Named(int port, const std::string& user = "demo") {
  return user + "@127.0.0.1:" + std::to_string(port);
}

int RowOf(const TreePane& tree, const std::string& text) {
  for (int i = 0; i < tree.items().count(); ++i)
    if (tree.items().at(i).text == text) return i;
  return -1;
}

}  // namespace

class TrelvoWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void startUpShowsThreeDrivesThenAsksToConnect();
  void connectsThroughTheDialogAndNavigatesBothTrees();
  void commandRulesWhileBusy_data();
  void commandRulesWhileBusy();
  void transferTypeSwitchesButtonsAndTitle();
  void viewOptionsChangeFormatFilterAndCase();
  void traceAndCaptureShowTheLoginWithoutItsPassword();
  void traceFollowsEveryConnectionMarkedWithItsName();
  void exitAsksItsQuestions();
  void abortEndsAStalledListingWhileTheWindowLives();
  void dragFromUpperListOntoLowerTreeMakesTheOrder();
  void commandLineRunsTypedCommandsAndSwitchesBack();
  void abortStopsACommandLineSessionOnRemoteConnections();
  void commandLineSpeaksAsTrelvoCliDoes();
  void cliConnectDlgPreselectsTheCurrentHost();
  void connectDlgImportsSites();
  void namesShowAsUtf8WithOtherBytesEscaped();
  void gaugeAndProgressLineOfTheStatusBar();
  void namesListSizesItsCellsOnTheLongestNames();

 private:
  void start(bool startUpCommand);
  // Ports from 5000 to 9999 suit the Connect dialog and the command
  // line's OPEN alike, which reads at most four digits.
  std::unique_ptr<test::ServerProcess> startServer(const QString& handler = {});
  void connectTo(int port, const std::string& login = "demo", const std::string& password = "demo");
  void click(CTreeListBox* tree, int row);
  CMainFrame& frame() { return app_->frame(); }
  CMainDoc& doc() { return app_->doc(); }

  // Message boxes are answered by this: the next answer of the queue, or
  // the box's Ok / No button. Their texts are recorded.
  void answerMessageBoxes();

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<test::TempDir> serverRoot_;
  std::unique_ptr<CTrelvoApp> app_;
  // The item-model rules checked on every change of the window's models.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters_;
  QTimer boxes_;
  QStringList messages_;
  std::deque<QMessageBox::StandardButton> answers_;
};

void TrelvoWindowTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  const QString d = dir_->path();
  for (const char* drive : {"a", "b", "c"}) QVERIFY(QDir(d).mkpath(drive));
  qputenv("TRELVO_DRIVES", (d + "/a:" + d + "/b:" + d + "/c").toLocal8Bit());
  qputenv("TRELVO_PROFILE", (d + "/Trelvo.WRK").toLocal8Bit());
  // A new registry too: what one test's program saved does not reach the next.
  QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
  messages_.clear();
  answers_.clear();
  connect(&boxes_, &QTimer::timeout, this, &TrelvoWindowTest::answerMessageBoxes,
          Qt::UniqueConnection);
  boxes_.start(kPollMs);
}

void TrelvoWindowTest::cleanup() {
  boxes_.stop();
  modelTesters_.clear();
  app_.reset();
  serverRoot_.reset();
  dir_.reset();
}

void TrelvoWindowTest::answerMessageBoxes() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  messages_ << box->text();
  QMessageBox::StandardButton answer = QMessageBox::NoButton;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else {
    answer = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
  }
  if (QAbstractButton* b = box->button(answer)) b->click();
}

void TrelvoWindowTest::start(bool startUpCommand) {
  app_ = std::make_unique<CTrelvoApp>();
  app_->engine().setConnectTimeout(std::chrono::seconds(5));
  app_->engine().setReplyTimeout(std::chrono::seconds(20));
  app_->engine().setDataTimeout(std::chrono::seconds(20));
  StartOptions options;
  options.runStartUpCommand = false;
  app_->InitInstance(options);
  modelTesters_.clear();
  for (int tree = 0; tree < 2; ++tree) {
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(frame().explorer()->treeView(tree)->itemsModel()),
          static_cast<QAbstractItemModel*>(frame().explorer()->listView(tree)->rowsModel())})
      modelTesters_.push_back(std::make_unique<QAbstractItemModelTester>(
          model, QAbstractItemModelTester::FailureReportingMode::QtTest));
  }
  QVERIFY(QTest::qWaitForWindowExposed(&frame()));
  if (startUpCommand) {
    app_->RunStartUpCommand();
    return;
  }
  frame().startUp();
  // A new settings file leaves the lower pair a sliver: give it half.
  frame().onCommand(kCmdOneTree);
  QVERIFY(!frame().explorer()->twoTreesShown());
  frame().onCommand(kCmdTwoTrees);
  QVERIFY(frame().explorer()->treeView(1)->height() > 100);
  QVERIFY(frame().explorer()->twoTreesShown());
}

std::unique_ptr<test::ServerProcess> TrelvoWindowTest::startServer(const QString& handler) {
  serverRoot_ = std::make_unique<test::TempDir>();
  serverRoot_->write("README.txt", "hello\n");
  serverRoot_->write("pub/notes.txt", "notes\n");
  serverRoot_->write("pub/docs/guide.txt", "guide\n");
  serverRoot_->write("slow/x.txt", "x\n");
  std::unique_ptr<test::ServerProcess> server;
  for (int attempt = 0; attempt < 5 && !(server && server->ok()); ++attempt) {
    std::vector<std::string> args{"--root", serverRoot_->str(),
                                  "--user", "demo:demo",
                                  "--user", std::string("tracer:") + kTracerPassword,
                                  "--port", std::to_string(FreeLowPort(5000, 5000))};
    if (!handler.isEmpty()) {
      args.push_back("--handler");
      args.push_back(std::string(TRELVO_UI_TEST_DIR) + "/ui_handlers.py:" + handler.toStdString());
    }
    server = std::make_unique<test::ServerProcess>(test::FtpServerCommand(args));
  }
  return server;
}

void TrelvoWindowTest::connectTo(int port, const std::string& login, const std::string& password) {
  ConnectParameters p;
  p.connectionName = "Test server";
  p.hostName = "127.0.0.1";
  p.hostTypeKeyword = "UNIX";
  p.hostType = 1;
  p.port = port;
  p.login = login;
  p.password = password;
  app_->prompts().presetConnection(p);
  frame().onCommand(kCmdConnect);
}

void TrelvoWindowTest::click(CTreeListBox* tree, int row) {
  QVERIFY2(row >= 0, "no such line");
  tree->scrollTo(tree->model()->index(row, 0));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->rowRect(row).center());
}

void TrelvoWindowTest::startUpShowsThreeDrivesThenAsksToConnect() {
  bool dialogShown = false;
  OnModal<CConnectDlg>([&](CConnectDlg* dlg) {
    dialogShown = true;
    QCOMPARE(dlg->windowTitle(), QString("Connect To Host"));
    QCOMPARE(dlg->connectionNameBox()->currentText(), QString("My Connection"));
    dlg->reject();
  });
  start(true);
  QVERIFY(dialogShown);

  const QString d = dir_->path().toLower();
  const QStringList expected{"(" + d + "/a/)/147", "(" + d + "/b/)/147", "(" + d + "/c/)/147",
                             "remote connections/186"};
  QCOMPARE(Lines(doc().tree(0)), expected);
  QCOMPARE(doc().tree(0).items().selected(), 1);
  QCOMPARE(frame().gaugeStatusBar()->paneText(0), QString("Connecting cancelled on user request"));
  // No host: the Disconnect button is inert and the item absent; a new
  // profile starts in Binary, so its button carries the inert id.
  QCOMPARE(frame().toolbarCurrentId(kCmdDisconnect), InertToolbarId(kCmdDisconnect));
  QCOMPARE(frame().toolbarCurrentId(kCmdAscii), int(kCmdAscii));
  QCOMPARE(frame().toolbarCurrentId(kCmdBinary), kInertBinary);
  QVERIFY(!frame().disconnectItemShown());
}

void TrelvoWindowTest::connectsThroughTheDialogAndNavigatesBothTrees() {
  auto server = startServer();
  QVERIFY(server->ok());
  start(false);
  OnModal<CConnectDlg>([&](CConnectDlg* dlg) {
    dlg->connectionNameBox()->setEditText("Test server");
    dlg->hostNameEdit()->setText("127.0.0.1");
    dlg->portEdit()->setText(QString::number(server->port()));
    dlg->loginEdit()->setText("demo");
    dlg->passwordEdit()->setText("demo");
    dlg->connectButton()->click();
  });
  frame().onCommand(kCmdConnect);

  TreePane& upper = doc().tree(0);
  const int host = RowOf(upper, Named(server->port()));
  QVERIFY2(host == 3, qPrintable(Lines(upper).join(", ")));
  QCOMPARE(upper.items().at(host).image, int(kImgHostUnfolded));
  QCOMPARE(upper.items().selected(), host);
  QCOMPARE(Names(doc().list(0)), QStringList{"README.txt"});
  QVERIFY(frame().disconnectItemShown());
  QCOMPARE(frame().toolbarCurrentId(kCmdDisconnect), int(kCmdDisconnect));
  QVERIFY(messages_.isEmpty());
  // The host's title right after the connect.
  QCOMPARE(frame().windowTitle(), QString::fromStdString("Kalvenor FTP Client - [" +
                                                         Named(server->port()) + " - Binary]"));

  // Into pub and back up, in the upper tree.
  CTreeListBox* upperView = frame().explorer()->treeView(0);
  click(upperView, RowOf(upper, "pub"));
  QCOMPARE(upper.items().at(host + 1).image, int(kImgParent));
  QCOMPARE(upper.items().at(host + 2).text, std::string("pub"));
  QCOMPARE(upper.items().selected(), host + 2);
  QVERIFY(RowOf(upper, "docs") > host + 2);
  QCOMPARE(Names(doc().list(0)), QStringList{"notes.txt"});
  QCOMPARE(frame().windowTitle(), QString::fromStdString("Kalvenor FTP Client - [" +
                                                         Named(server->port()) + " - Binary]"));
  click(upperView, host + 1);
  QCOMPARE(upper.items().selected(), host);
  QCOMPARE(upper.items().at(host + 1).image, int(kImgFolderMore));
  QCOMPARE(Names(doc().list(0)), QStringList{"README.txt"});
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));

  // A local drive in the lower tree: unfold it, into a folder and back; the
  // upper list stays as it was.
  const QString c = dir_->path() + "/c";
  QVERIFY(QDir(c).mkpath("sub/deeper"));
  for (const char* name : {"b.txt", "A.txt", "a.txt"}) {
    QFile f(c + "/sub/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("12345");
  }
  TreePane& lower = doc().tree(1);
  CTreeListBox* lowerView = frame().explorer()->treeView(1);
  click(lowerView, 2);
  QCOMPARE(lower.items().at(2).image, int(kImgDriveUnfolded));
  QCOMPARE(lower.items().at(3).text, std::string("sub"));
  click(lowerView, 3);
  QCOMPARE(lower.items().at(4).text, std::string("sub"));
  QCOMPARE(lower.items().selected(), 4);
  // Byte order, then lower-cased (the local lower-case display is on).
  QCOMPARE(Names(doc().list(1)), (QStringList{"a.txt", "a.txt", "b.txt"}));
  QCOMPARE(doc().list(1).rows().at(0).size, std::string("5"));
  QCOMPARE(frame().explorer()->listView(1)->rowsModel()->rowCount(), 3);
  QCOMPARE(Names(doc().list(0)), QStringList{"README.txt"});
  click(lowerView, 3);
  QCOMPARE(lower.items().selected(), 2);
  QCOMPARE(frame().windowTitle(), QString("Kalvenor FTP Client - [Local - Binary]"));
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
}

void TrelvoWindowTest::commandRulesWhileBusy_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<bool>("enabledIdle");
  QTest::addColumn<bool>("enabledBusy");
  QTest::newRow("Connect") << int(kCmdConnect) << true << false;
  QTest::newRow("Abort (menu)") << int(kCmdAbortMenu) << false << true;
  QTest::newRow("Abort (button)") << int(kCmdAbortButton) << true << true;
  QTest::newRow("ASCII") << int(kCmdAscii) << true << false;
  QTest::newRow("Binary in force") << int(kCmdBinary) << false << false;
  QTest::newRow("Exit") << int(kCmdExit) << true << false;
  QTest::newRow("Two trees") << int(kCmdTwoTrees) << false << false;
  QTest::newRow("Status bar") << int(kCmdStatusBar) << true << false;
  QTest::newRow("Help index") << int(kCmdHelpIndex) << true << true;
}

void TrelvoWindowTest::commandRulesWhileBusy() {
  QFETCH(int, id);
  QFETCH(bool, enabledIdle);
  QFETCH(bool, enabledBusy);
  start(false);
  QCOMPARE(frame().commandEnabled(id), enabledIdle);
  const std::vector<int> before = frame().toolbarIds();
  doc().SetBusy(true);
  QCOMPARE(frame().commandEnabled(id), enabledBusy);
  // Busy: every button but Abort, View and Help carries an inert id.
  const std::vector<int> busy = frame().toolbarIds();
  const std::vector<int> expected{2117, 2118, 32821, 0,    32846, 2121, 2122, 16,   17, 18,   0,
                                  2123, 9,    0,     2120, 0,     20,   21,   2125, 0,  32809};
  QCOMPARE(busy, expected);
  QVERIFY(!frame().explorer()->treeView(0)->isEnabled());
  QVERIFY(frame().toolbarAction(kCmdAbortButton)->isEnabled());
  doc().SetBusy(false);
  QCOMPARE(frame().toolbarIds(), before);
  QVERIFY(frame().explorer()->treeView(0)->isEnabled());
}

void TrelvoWindowTest::transferTypeSwitchesButtonsAndTitle() {
  start(false);
  // A new profile starts in Binary.
  QCOMPARE(App().transferType, kTypeBinary);
  QCOMPARE(frame().toolbarCurrentId(kCmdAscii), int(kCmdAscii));
  QCOMPARE(frame().toolbarCurrentId(kCmdBinary), kInertBinary);
  frame().onCommand(kCmdAscii);
  QCOMPARE(App().transferType, kTypeAscii);
  QCOMPARE(frame().windowTitle(), QString("Kalvenor FTP Client - [ASCII]"));
  QCOMPARE(frame().toolbarCurrentId(kCmdAscii), kInertAscii);
  QCOMPARE(frame().toolbarCurrentId(kCmdBinary), int(kCmdBinary));
  QVERIFY(frame().commandChecked(kCmdAscii));
  QVERIFY(frame().commandEnabled(kCmdBinary));
  QVERIFY(!frame().commandEnabled(kCmdAscii));
  // The next tree selection gives the full title.
  click(frame().explorer()->treeView(0), 0);
  QCOMPARE(frame().windowTitle(), QString("Kalvenor FTP Client - [Local - ASCII]"));
  frame().onCommand(kCmdBinary);
  QCOMPARE(frame().windowTitle(), QString("Kalvenor FTP Client - [Binary]"));
  QCOMPARE(frame().toolbarCurrentId(kCmdAscii), int(kCmdAscii));
  QCOMPARE(frame().toolbarCurrentId(kCmdBinary), kInertBinary);
  // The type is saved with the settings at exit and read at the next start:
  // a stored ASCII is kept.
  frame().onCommand(kCmdAscii);
  app_.reset();
  start(false);
  QCOMPARE(App().transferType, kTypeAscii);
  QCOMPARE(frame().toolbarCurrentId(kCmdAscii), kInertAscii);
}

void TrelvoWindowTest::viewOptionsChangeFormatFilterAndCase() {
  for (const char* drive : {"/b/", "/c/"})
    for (const char* name : {"a.txt", "b1.txt", "B2.TXT", "c.doc"}) {
      QFile f(dir_->path() + drive + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
  start(false);
  click(frame().explorer()->treeView(0), 1);
  click(frame().explorer()->treeView(1), 2);
  // A new settings file: names only, all files, local names in lower case.
  const QStringList all{"a.txt", "b1.txt", "b2.txt", "c.doc"};
  QCOMPARE(Names(doc().list(0)), all);
  QCOMPARE(Names(doc().list(1)), all);
  CFileListCtrl* list = frame().explorer()->listView(0);
  CFileListCtrl* lowerList = frame().explorer()->listView(1);
  QVERIFY(!list->longFormat());

  // The upper page, as the user works it: Long turns the column headers on,
  // Partial opens the wildcard edit; Apply takes effect with the sheet open.
  bool applied = false;
  OnModal<CSettingsSheet>([&](CSettingsSheet* sheet) {
    QCOMPARE(sheet->windowTitle(), QString("View Options"));
    auto* tabs = sheet->findChild<QTabWidget*>();
    QCOMPARE(tabs->tabText(0), QString(CPage1::kTitle));
    QCOMPARE(tabs->tabText(1), QString(CPage2::kTitle));
    CPage1* page = sheet->page1();
    QVERIFY(page->shortButton()->isChecked());
    QVERIFY(!page->headersBox()->isEnabled());
    QVERIFY(!page->headersBox()->isChecked());
    QVERIFY(!page->wildcardEdit()->isEnabled());
    QCOMPARE(page->wildcardEdit()->text(), QString("*.*"));
    QVERIFY(!sheet->applyButton()->isEnabled());
    page->longButton()->click();
    QVERIFY(page->headersBox()->isEnabled());
    QVERIFY(page->headersBox()->isChecked());
    page->partialButton()->click();
    QVERIFY(page->wildcardEdit()->isEnabled());
    page->wildcardEdit()->selectAll();
    QTest::keyClicks(page->wildcardEdit(), "*.txt -b*.txt");
    page->lowerCaseBox()->click();
    QVERIFY(page->isModified());
    QVERIFY(!sheet->page2()->isModified());
    QVERIFY(sheet->applyButton()->isEnabled());
    sheet->applyButton()->click();
    applied = list->longFormat() && Names(doc().list(0)) == QStringList{"a.txt"};
    // Refilled from the settings, the change marks cleared.
    QVERIFY(!page->isModified());
    QVERIFY(!sheet->applyButton()->isEnabled());
    QCOMPARE(page->wildcardEdit()->text(), QString("*.txt -b*.txt"));
    sheet->reject();
  });
  frame().onCommand(kCmdOptions);
  QVERIFY(applied);
  QVERIFY(list->longFormat());
  QVERIFY(list->headersShown());
  QVERIFY(!list->reportView()->isHeaderHidden());
  QCOMPARE(list->currentView(), list->reportView());
  QCOMPARE(list->rowsModel()->columnCount(), 4);
  QCOMPARE(Settings().displayMode[0], 2 + 8);
  QCOMPARE(Settings().wildcards[0].str(), std::string("*.txt -b*.txt"));
  // The exclusion comes last, so it wins over *.txt; the case of local
  // names is kept now.
  QCOMPARE(Names(doc().list(0)), QStringList{"a.txt"});
  QCOMPARE(doc().tree(0).items().at(0).text, ("(" + dir_->path() + "/a/)").toStdString());
  // The lower half keeps its own options.
  QCOMPARE(Names(doc().list(1)), all);
  QVERIFY(!lowerList->longFormat());
  QCOMPARE(Settings().displayMode[1], 1 + 4);
  QVERIFY(Settings().lowerCase[1]);

  // OK on the lower page: Partial "*.TXT" there, upper list untouched.
  OnModal<CSettingsSheet>([](CSettingsSheet* sheet) {
    CPage2* page = sheet->page2();
    QVERIFY(sheet->page1()->longButton()->isChecked());
    QVERIFY(sheet->page1()->headersBox()->isChecked());
    page->partialButton()->click();
    page->wildcardEdit()->selectAll();
    QTest::keyClicks(page->wildcardEdit(), "*.TXT");
    sheet->okButton()->click();
  });
  frame().onCommand(kCmdOptions);
  QCOMPARE(Names(doc().list(1)), (QStringList{"a.txt", "b1.txt", "b2.txt"}));
  QCOMPARE(Names(doc().list(0)), QStringList{"a.txt"});
  QVERIFY(list->longFormat());

  // Kept over a restart: the display modes, the wildcard lists, the
  // lower-case flags and the column headers.
  OnModal<CSettingsSheet>([](CSettingsSheet* sheet) {
    sheet->page1()->headersBox()->click();
    sheet->okButton()->click();
  });
  frame().onCommand(kCmdOptions);
  QVERIFY(!list->headersShown());
  frame().onCommand(kCmdExit);
  QVERIFY(!frame().isVisible());
  app_.reset();
  ResetSettings();
  start(false);
  QCOMPARE(Settings().displayMode, (std::array<std::int32_t, 2>{2 + 8, 1 + 8}));
  QCOMPARE(Settings().wildcards[0].str(), std::string("*.txt -b*.txt"));
  QCOMPARE(Settings().wildcards[1].str(), std::string("*.TXT"));
  QCOMPARE(Settings().lowerCase, (std::array<bool, 2>{false, true}));
  list = frame().explorer()->listView(0);
  QVERIFY(list->longFormat());
  QVERIFY(!list->headersShown());
  QVERIFY(!frame().explorer()->listView(1)->longFormat());
  click(frame().explorer()->treeView(0), 1);
  QCOMPARE(Names(doc().list(0)), QStringList{"a.txt"});
}

void TrelvoWindowTest::traceAndCaptureShowTheLoginWithoutItsPassword() {
  auto server = startServer();
  QVERIFY(server->ok());
  start(false);
  frame().onCommand(kCmdTrace);
  QVERIFY(Settings().traceShown);
  CTextView* text = frame().explorer()->textView();
  QVERIFY(text->traceArea()->isVisible());
  connectTo(server->port(), "tracer", kTracerPassword);
  const int host = RowOf(doc().tree(0), Named(server->port(), "tracer"));
  QCOMPARE(host, 3);
  QString shown = text->traceArea()->toPlainText();
  // Each line once: the reply follows its command on the next line.
  QVERIFY2(shown.contains("USER tracer \n331 "), qPrintable(shown));
  QVERIFY2(shown.contains("PASS **** \n230 "), qPrintable(shown));
  QVERIFY2(shown.contains("230 "), qPrintable(shown));
  QVERIFY2(!shown.contains(kTracerPassword), qPrintable(shown));
  QCOMPARE(QApplication::focusWidget(), text->traceArea());

  // Capture into a file that exists with a wider mode: it becomes the
  // user's alone and receives what follows.
  const QString file = dir_->filePath("control.txt");
  {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("earlier text\n");
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  }
  OnModal<CCaptureDlg>([&](CCaptureDlg* dlg) {
    dlg->fileEdit()->setText(file);
    dlg->accept();
  });
  frame().onCommand(kCmdCapture);
  QVERIFY(App().trees[0].sections[3].captureOn);
  QCOMPARE(
      frame().gaugeStatusBar()->paneText(0),
      QString::fromStdString("Capture has been switched on : " + Named(server->port(), "tracer")));
  struct stat st {};
  QCOMPARE(::stat(file.toLocal8Bit().constData(), &st), 0);
  QCOMPARE(st.st_mode & 0777, 0600u);
  // A relogin in the same session: its password stays masked in both.
  char reply[256];
  QCOMPARE(app_->engine().ftp_quote(App().trees[0].sections[3].sessionHandle,
                                    (std::string("PASS ") + kTracerPassword).c_str(), reply,
                                    sizeof reply),
           503);
  click(frame().explorer()->treeView(0), RowOf(doc().tree(0), "pub"));
  QCOMPARE(Names(doc().list(0)), QStringList{"notes.txt"});
  frame().onCommand(kCmdCapture);
  QVERIFY(!App().trees[0].sections[3].captureOn);
  QCOMPARE(
      frame().gaugeStatusBar()->paneText(0),
      QString::fromStdString("Capture has been switched off : " + Named(server->port(), "tracer")));

  QFile f(file);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray captured = f.readAll();
  QVERIFY2(!captured.contains("earlier"), captured.constData());
  QVERIFY2(captured.contains("PASS ****\r\n"), captured.constData());
  QVERIFY2(captured.contains("CWD"), captured.constData());
  QVERIFY2(!captured.contains(kTracerPassword), captured.constData());
  shown = text->traceArea()->toPlainText();
  QVERIFY2(shown.contains("CWD"), qPrintable(shown));
  QVERIFY2(!shown.contains(kTracerPassword), qPrintable(shown));
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
}

// Two sessions to two servers: each is named by its user, address and
// port; both report into the trace, each line once and marked with its
// session's name, and no password shows.
void TrelvoWindowTest::traceFollowsEveryConnectionMarkedWithItsName() {
  auto first = startServer();
  QVERIFY(first->ok());
  const auto firstRoot = std::move(serverRoot_);
  auto second = startServer();
  QVERIFY(second->ok());
  start(false);
  frame().onCommand(kCmdTrace);
  CTextView* text = frame().explorer()->textView();
  const std::string one = Named(first->port(), "tracer");
  const std::string two = Named(second->port());

  connectTo(first->port(), "tracer", kTracerPassword);
  QCOMPARE(RowOf(doc().tree(0), one), 3);
  // One session: its lines need no mark.
  QString shown = text->traceArea()->toPlainText();
  QVERIFY2(shown.contains("USER tracer \n331 ") && !shown.contains(" | "), qPrintable(shown));
  connectTo(second->port());
  QVERIFY2(RowOf(doc().tree(0), two) > 3, qPrintable(Lines(doc().tree(0)).join(", ")));
  QCOMPARE(frame().gaugeStatusBar()->paneText(0),
           QString::fromStdString("Connected to host :" + two + " (not encrypted)"));
  QCOMPARE(HostListNames(), (std::vector<std::string>{one, two}));

  // Into the first host's folder: its session's dialogue joins the second's.
  click(frame().explorer()->treeView(0), RowOf(doc().tree(0), "pub"));
  QCOMPARE(Names(doc().list(0)), QStringList{"notes.txt"});
  shown = text->traceArea()->toPlainText();
  const QString q1 = QString::fromStdString(one) + " | ";
  const QString q2 = QString::fromStdString(two) + " | ";
  QVERIFY2(shown.contains(q2 + "USER demo \n" + q2 + "331 "), qPrintable(shown));
  QVERIFY2(shown.contains(q2 + "PASS **** \n" + q2 + "230 "), qPrintable(shown));
  QVERIFY2(shown.contains(q1 + "CWD "), qPrintable(shown));
  QVERIFY2(!shown.contains(kTracerPassword) && !shown.contains("PASS demo"), qPrintable(shown));
  QStringList lines = shown.split('\n');
  QCOMPARE(lines.takeLast(), QString());
  for (const QString& line : lines) {
    QVERIFY2(line.startsWith(q1) || line.startsWith(q2), qPrintable(line));
    QVERIFY2(line.size() > q1.size() && line.mid(line.indexOf(" | ") + 3).trimmed().size() > 0,
             qPrintable(shown));
  }
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
}

void TrelvoWindowTest::exitAsksItsQuestions() {
  auto server = startServer();
  QVERIFY(server->ok());
  start(false);
  // Busy: refused with the stop message.
  doc().SetBusy(true);
  App().busy = 1;
  QVERIFY(!frame().queryClose());
  QCOMPARE(messages_, QStringList{"Please abort the operation in progress, then exit"});
  doc().SetBusy(false);
  messages_.clear();

  connectTo(server->port());
  QCOMPARE(RowOf(doc().tree(0), Named(server->port())), 3);
  answers_ = {QMessageBox::No};
  frame().onCommand(kCmdExit);
  QCOMPARE(messages_, QStringList{"Connected to remote host(s), Ok to close connection(s) and exit "
                                  "from Kalvenor FTP Client?"});
  QVERIFY(frame().isVisible());
  answers_ = {QMessageBox::Yes};
  frame().onCommand(kCmdExit);
  QVERIFY(!frame().isVisible());
  app_->ExitInstance();
  QCOMPARE(App().trees[0].count, 5);  // the section stays; its session is closed
  QVERIFY(!App().trees[0].sections[3].connected);
}

void TrelvoWindowTest::abortEndsAStalledListingWhileTheWindowLives() {
  auto server = startServer("StallingListHandler");
  QVERIFY(server->ok());
  start(false);
  connectTo(server->port());
  TreePane& upper = doc().tree(0);
  const int slow = RowOf(upper, "slow");
  QVERIFY2(slow > 0, qPrintable(Lines(upper).join(", ")));

  int ticks = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(20);
  bool busyDuringListing = false;
  qint64 abortedAt = -1;
  QElapsedTimer clock;
  QTimer::singleShot(600, [&] {
    busyDuringListing = App().busy != 0 && frame().commandEnabled(kCmdAbortMenu);
    abortedAt = clock.elapsed();
    frame().onCommand(kCmdAbortButton);
  });
  clock.start();
  click(frame().explorer()->treeView(0), slow);
  const qint64 took = clock.elapsed();
  ticker.stop();

  QVERIFY(busyDuringListing);
  // The stalled listing ended soon after the Abort, long before any
  // time-out, and the event loop ran all along.
  QVERIFY(abortedAt > 0);
  QVERIFY2(took - abortedAt < 2000, qPrintable(QString::number(took - abortedAt)));
  QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
  QCOMPARE(App().busy, 0);
  QCOMPARE(frame().toolbarCurrentId(kCmdConnect), int(kCmdConnect));
}

void TrelvoWindowTest::dragFromUpperListOntoLowerTreeMakesTheOrder() {
  const QString b = dir_->path() + "/b";
  for (const char* name : {"one.txt", "two.txt"}) {
    QFile f(b + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("data");
  }
  start(false);
  // The order as the source list hands it to the transfer dispatcher.
  TransferRequest order;
  int dispatched = 0;
  CMainDoc::Dispatcher transfer = doc().dispatcher();
  QVERIFY(transfer);
  doc().setDispatcher([&](FileListPane& source) {
    ++dispatched;
    order = doc().transferRequest();
    transfer(source);
  });
  // The copy is confirmed.
  QString question;
  OnModal<QDialog>([&](QDialog* dlg) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text() == "&Yes") {
        question = dlg->findChild<QLabel*>() ? dlg->windowTitle() : QString();
        b->click();
      }
  });
  // The upper tree shows drive b's files.
  click(frame().explorer()->treeView(0), 1);
  QCOMPARE(Names(doc().list(0)), (QStringList{"one.txt", "two.txt"}));

  CTreeListBox* lowerTree = frame().explorer()->treeView(1);
  const int line = 2;
  CFileListCtrl::setDragRunner([&](QWidget*, QMimeData* mime) {
    QWidget* target = lowerTree->viewport();
    const QPoint at = lowerTree->rowRect(line).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    // The line under the cursor is highlighted while dragging.
    const int highlighted = doc().tree(1).items().selected();
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return highlighted == line && drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  });

  QAbstractItemView* list = frame().explorer()->listView(0)->currentView();
  const QRect row = list->visualRect(list->model()->index(1, 0));
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseMove(list->viewport(), row.center() + QPoint(40, 30));
  QTRY_COMPARE(dispatched, 1);
  CFileListCtrl::setDragRunner(nullptr);

  QVERIFY(order.sourceUpper && !order.sourceLower);
  QVERIFY(order.targetLowerTree);
  QCOMPARE(order.target(), DropTarget::LowerTree);
  QCOMPARE(order.dropLine, line);
  QCOMPARE(QString::fromStdString(order.folderNameAtDrop), "(" + dir_->path().toLower() + "/c/)");
  QVERIFY(order.dropped);
  // The whole selection of the list went, into the folder of the line.
  QTRY_VERIFY(QFile::exists(dir_->path() + "/c/two.txt"));
  QCOMPARE(question, QString("Kalvenor FTP Client"));
  QVERIFY(!QFile::exists(dir_->path() + "/c/one.txt"));
  QVERIFY(!doc().transferRequest().hasTarget());
  // The status bar says what the request did.
  const QString done = frame().gaugeStatusBar()->progressText();
  QVERIFY2(done.startsWith("1 file, 4 bytes in "), qPrintable(done));
}

// The names-only list lays out any number of rows in one pass: its cells
// are as wide as the longest names need, up to a cap.
void TrelvoWindowTest::namesListSizesItsCellsOnTheLongestNames() {
  CMainDoc doc;
  CFileListCtrl list(doc, 0);
  const QAbstractItemModelTester rules(list.rowsModel(),
                                       QAbstractItemModelTester::FailureReportingMode::QtTest);
  list.setLongFormat(false);
  list.resize(600, 300);
  list.show();
  FileNamesView* names = list.namesView();
  QCOMPARE(names->layoutMode(), QListView::SinglePass);
  QVERIFY(names->uniformItemSizes());
  const std::string longName = "a_rather_long_name_of_a_file.tar.gz";
  std::vector<FileRow> rows;
  auto row = [](std::string name) {
    FileRow r;
    r.name = std::move(name);
    return r;
  };
  for (int i = 0; i < 5000; ++i) rows.push_back(row(QString::asprintf("f%05d", i).toStdString()));
  rows.push_back(row(longName));
  doc.list(0).rows().fill(std::move(rows));
  const QFontMetrics metrics(names->font());
  const int cap = metrics.averageCharWidth() * 48;
  QVERIFY(names->gridSize().width() > metrics.horizontalAdvance(QString::fromStdString(longName)));
  QVERIFY(names->gridSize().width() <= cap);
  // A longer name added later widens the cells; one past the cap is cut.
  const std::string longer = "b_an_even_longer_name_of_a_file_here.tar.gz";
  doc.list(0).rows().insertSorted(row(longer));
  QVERIFY(names->gridSize().width() > metrics.horizontalAdvance(QString::fromStdString(longer)));
  doc.list(0).rows().insertSorted(row(std::string(300, 'z')));
  QCOMPARE(names->gridSize().width(), cap);
}

void TrelvoWindowTest::gaugeAndProgressLineOfTheStatusBar() {
  GaugeStatusBar bar;
  bar.resize(800, 30);
  bar.show();
  QVERIFY(QTest::qWaitForWindowExposed(&bar));
  Gauge* gauge = bar.gauge();
  // The green fill is the share of the gauge's inside (its frame and a
  // pixel of margin each side taken off) that the core's rule gives.
  for (int percent : {0, 37, 100}) {
    gauge->setPercent(percent);
    const QImage image = gauge->grab().toImage();
    int green = 0;
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, image.height() / 2) == QColor(0, 250, 0)) ++green;
    QCOMPARE(green, GaugeFillWidth(gauge->width() - 4, percent));
  }
  // The progress line takes room only while it has something to say.
  QLabel* line = nullptr;
  for (QLabel* l : bar.findChildren<QLabel*>())
    if (l->accessibleName() == "Transfer progress") line = l;
  QVERIFY(line);
  QVERIFY(!line->isVisible());
  bar.setProgressText("big.iso: 1.0 MB of 2.0 MB (50 %)");
  QVERIFY(line->isVisible());
  QCOMPARE(bar.progressText(), QString("big.iso: 1.0 MB of 2.0 MB (50 %)"));
  bar.setProgressText("");
  QVERIFY(!line->isVisible());
}

int main(int argc, char** argv) { return RunInOwnHome<TrelvoWindowTest>(argc, argv); }

#include "trelvo_window_test.moc"

namespace {

QStringList MenuTitles(QMainWindow& window) {
  QStringList out;
  for (QAction* a : window.menuBar()->actions()) out << a->text();
  return out;
}

}  // namespace

void TrelvoWindowTest::commandLineRunsTypedCommandsAndSwitchesBack() {
  auto server = startServer();
  QVERIFY(server->ok());
  start(false);
  connectTo(server->port());
  QVERIFY(RowOf(doc().tree(0), Named(server->port())) > 0);
  const QString hostTitle =
      QString::fromStdString("Kalvenor FTP Client - [" + Named(server->port()) + " - Binary]");
  QCOMPARE(frame().windowTitle(), hostTitle);
  // The lower tree's drive is the active section before the switch.
  click(frame().explorer()->treeView(1), 0);
  QCOMPARE(frame().windowTitle(), QString("Kalvenor FTP Client - [Local - Binary]"));

  // In: the one host is taken without a question.
  frame().onCommand(kCmdCommandLine);
  ComLineMode* mode = frame().commandLine();
  QVERIFY(mode->active());
  CComLineFrame* window = mode->window();
  QVERIFY(window && window->isVisible());
  QVERIFY(!frame().explorer()->isVisible());
  QCOMPARE(window->windowTitle(), QString("Command Line"));
  QCOMPARE(frame().windowTitle(), hostTitle);
  QCOMPARE(MenuTitles(frame()), (QStringList{"&File", "&Options", "&Help"}));
  QVERIFY(!frame().gaugeStatusBar()->isVisible());
  QVERIFY(!frame().toolBar()->isVisible());
  QVERIFY(!mode->warningBeep());
  QVERIFY(!frame().commandEnabled(kCmdConnect));
  QVERIFY(frame().commandEnabled(kCmdCommandLine));
  QVERIFY(messages_.isEmpty());

  // Typing runs nothing; Enter runs the line and selects it; Enter again
  // runs it again.
  CComLineView* view = window->view();
  QCOMPARE(view->promptLabel()->text(), QString("ftp>"));
  QTest::keyClicks(view->input(), "dir");
  QVERIFY(view->output()->toPlainText().isEmpty());
  QTest::keyClick(view->input(), Qt::Key_Return);
  QCOMPARE(view->output()->toPlainText().count("README.txt"), 1);
  QCOMPARE(view->input()->selectedText(), QString("dir"));
  QCOMPARE(QApplication::focusWidget(), view->input());
  QTest::keyClick(view->input(), Qt::Key_Return);
  QCOMPARE(view->output()->toPlainText().count("README.txt"), 2);
  // A raw command replaces the selected line.
  QTest::keyClicks(view->input(), "pwd");
  QTest::keyClick(view->input(), Qt::Key_Return);
  QVERIFY2(view->output()->toPlainText().contains("257 \"/\""),
           qPrintable(view->output()->toPlainText()));
  // Keys typed while a command runs are not taken; editing the line back to
  // the text last run is still typing: only the Enter that follows runs it.
  const qsizetype replies = view->output()->toPlainText().count("257 ");
  App().busy = 1;
  QTest::keyClick(view->input(), Qt::Key_End);
  QTest::keyClicks(view->input(), "x");
  App().busy = 0;
  QTest::keyClick(view->input(), Qt::Key_Backspace);
  QCOMPARE(view->input()->text(), QString("pwd"));
  QTest::keyClick(view->input(), Qt::Key_Return);
  QCOMPARE(view->output()->toPlainText().count("257 "), replies + 1);
  // TYPE switches the program's transfer type: title now, toolbar on the
  // way back.
  QTest::keyClicks(view->input(), "ascii");
  QTest::keyClick(view->input(), Qt::Key_Return);
  QCOMPARE(App().transferType, kTypeAscii);
  QTest::keyClicks(view->input(), "bin");
  QTest::keyClick(view->input(), Qt::Key_Return);
  QVERIFY(view->output()->toPlainText().endsWith("Transfer Type is Binary     \n"));
  QCOMPARE(App().transferType, kTypeBinary);
  QCOMPARE(frame().windowTitle(), QString("Kalvenor FTP Client - [Binary]"));
  // The output area is laid out above the prompt row.
  QVERIFY(view->output()->geometry().bottom() < view->input()->geometry().top());
  QCOMPARE(view->output()->width(), view->width() - 6);
  QCOMPARE(view->promptLabel()->x(), 2);
  QCOMPARE(view->input()->x(), view->promptLabel()->width() + 2);
  QCOMPARE(view->input()->width(), view->width() - view->promptLabel()->width() - 13);
  QVERIFY(messages_.isEmpty());

  // Out: the host is still connected, so the question comes; No stays.
  const QString question(
      "OK to exit command line mode,  connection(s) made from command line may be closed?");
  answers_ = {QMessageBox::No};
  frame().onCommand(kCmdCommandLine);
  QCOMPARE(messages_, QStringList{question});
  QVERIFY(mode->active());
  QVERIFY(window->isVisible());
  answers_ = {QMessageBox::Yes};
  frame().onCommand(kCmdCommandLine);
  QVERIFY(!mode->active());
  QVERIFY(frame().explorer()->isVisible());
  QVERIFY(!window->isVisible());
  QVERIFY(frame().gaugeStatusBar()->isVisible());
  QVERIFY(frame().toolBar()->isVisible());
  QVERIFY(mode->warningBeep());
  QCOMPARE(MenuTitles(frame()).size(), 5);
  QCOMPARE(App().activeTree, 1);
  QCOMPARE(frame().windowTitle(), QString("Kalvenor FTP Client - [Local - Binary]"));
  QCOMPARE(frame().toolbarCurrentId(kCmdAscii), int(kCmdAscii));
  QCOMPARE(frame().toolbarCurrentId(kCmdBinary), kInertBinary);
  QVERIFY(App().trees[0].sections[3].connected);
  QVERIFY(RowOf(doc().tree(0), Named(server->port())) > 0);
  QCOMPARE(messages_.size(), 2);
}

// With no host the command line works on "Remote Connections"; a session
// opened there must stop on Abort as a host's does, not wait out the stall.
void TrelvoWindowTest::abortStopsACommandLineSessionOnRemoteConnections() {
  auto server = startServer("StallingListHandler");
  QVERIFY(server->ok());
  start(false);
  frame().onCommand(kCmdCommandLine);
  ComLineMode* mode = frame().commandLine();
  QVERIFY(mode->active());
  CComLineView* view = mode->window()->view();
  auto type = [view](const QString& line) {
    QTest::keyClicks(view->input(), line);
    QTest::keyClick(view->input(), Qt::Key_Return);
  };
  OnModal<CCliPasswordDlg>([](CCliPasswordDlg* dlg) {
    const QList<QLineEdit*> edits = dlg->findChildren<QLineEdit*>();
    edits[0]->setText("demo");
    edits[1]->setText("demo");
    dlg->accept();
  });
  type(QString("open 127.0.0.1 %1").arg(server->port()));
  const Tree& t = App().trees[static_cast<std::size_t>(App().activeTree)];
  QCOMPARE(t.current, t.count - 1);
  QVERIFY2(t.sections[static_cast<std::size_t>(t.current)].connected,
           qPrintable(messages_.join("|")));
  type("cd slow");

  qint64 abortedAt = -1;
  QElapsedTimer clock;
  QTimer::singleShot(600, [&] {
    abortedAt = clock.elapsed();
    frame().onCommand(kCmdAbortMenu);
  });
  clock.start();
  type("dir");
  const qint64 took = clock.elapsed();
  QVERIFY(abortedAt > 0);
  QVERIFY2(took - abortedAt < 2000, qPrintable(QString::number(took - abortedAt)));
  QCOMPARE(App().busy, 0);
}

// The window runs trelvo-cli's interpreter: the typed line is echoed,
// quoted names are one argument, mkdir, delete and rmdir reach the server,
// and get asks before it replaces a local file.
void TrelvoWindowTest::commandLineSpeaksAsTrelvoCliDoes() {
  auto server = startServer();
  QVERIFY(server->ok());
  serverRoot_->write("notes with spaces.txt", "first notes\n");
  const QString local = dir_->path() + "/downloads";
  QVERIFY(QDir().mkpath(local));
  // lcd moves the program's own folder: it goes back after the test.
  struct KeepFolder {
    QString saved = QDir::currentPath();
    ~KeepFolder() { QDir::setCurrent(saved); }
  } keep;
  start(false);
  frame().onCommand(kCmdCommandLine);
  CComLineView* view = frame().commandLine()->window()->view();
  auto type = [view](const QString& line) {
    QTest::keyClicks(view->input(), line);
    QTest::keyClick(view->input(), Qt::Key_Return);
  };
  auto shown = [view] { return view->output()->toPlainText(); };
  OnModal<CCliPasswordDlg>([](CCliPasswordDlg* dlg) {
    const QList<QLineEdit*> edits = dlg->findChildren<QLineEdit*>();
    edits[0]->setText("demo");
    edits[1]->setText("demo");
    dlg->accept();
  });
  type(QString("open 127.0.0.1 %1").arg(server->port()));
  QCOMPARE(shown(), QString("ftp> open 127.0.0.1 %1\nLogin Successful   \n").arg(server->port()));

  type("lcd " + local);
  QVERIFY2(shown().endsWith("ftp> lcd " + local +
                            "\nLocal directory now: " + QDir(local).canonicalPath() + "\n"),
           qPrintable(shown()));
  type("get \"notes with spaces.txt\"");
  QVERIFY2(shown().endsWith("ftp> get \"notes with spaces.txt\"\nGet Successful      \n"),
           qPrintable(shown()));
  const QString fetched = QDir(local).canonicalPath() + "/notes with spaces.txt";
  auto content = [&fetched] {
    QFile f(fetched);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
  };
  QCOMPARE(content(), QByteArray("first notes\n"));

  const std::filesystem::path root = serverRoot_->path();
  type("mkdir \"new dir\"");
  QVERIFY2(shown().endsWith("ftp> mkdir \"new dir\"\n257 \"/new dir\" directory created.\n"),
           qPrintable(shown()));
  QVERIFY(std::filesystem::is_directory(root / "new dir"));
  type("rmdir \"new dir\"");
  QVERIFY(!std::filesystem::exists(root / "new dir"));
  type("delete README.txt");
  QVERIFY2(shown().endsWith("ftp> delete README.txt\n250 File removed.\n"), qPrintable(shown()));
  QVERIFY(!std::filesystem::exists(root / "README.txt"));
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("|")));

  // Fetched again over the local copy: No keeps it, Yes replaces it.
  serverRoot_->write("notes with spaces.txt", "second notes\n");
  answers_ = {QMessageBox::No};
  type("get \"notes with spaces.txt\"");
  QCOMPARE(messages_.size(), 1);
  QVERIFY2(messages_[0].startsWith("Ok to overwrite existing file : " + fetched + "(12 Bytes , "),
           qPrintable(messages_[0]));
  QVERIFY2(shown().endsWith("Not fetched, the local file is kept: notes with spaces.txt\n"),
           qPrintable(shown()));
  QCOMPARE(content(), QByteArray("first notes\n"));
  answers_ = {QMessageBox::Yes};
  QTest::keyClick(view->input(), Qt::Key_Return);
  QCOMPARE(messages_.size(), 2);
  QVERIFY2(shown().endsWith("ftp> get \"notes with spaces.txt\"\nGet Successful      \n"),
           qPrintable(shown()));
  QCOMPARE(content(), QByteArray("second notes\n"));

  // A command that ends in a message box shows its line all the same.
  type("close");
  const qsizetype boxes = messages_.size();
  type("ls");
  QCOMPARE(messages_.size(), boxes + 1);
  QVERIFY2(shown().endsWith("ftp> close\nRemote Connection closed, Bye       \nftp> ls\n"),
           qPrintable(shown()));
}

void TrelvoWindowTest::cliConnectDlgPreselectsTheCurrentHost() {
  const QStringList hosts{"upper.example", "lower.example", "third.example"};
  CCliConnectDlg dlg(hosts, "lower.example");
  QCOMPARE(dlg.windowTitle(), QString("Select one as a current working Host"));
  QVERIFY(dlg.findChild<QLabel*>()->text() == "Host Name:");
  QStringList buttons;
  for (QPushButton* b : dlg.findChildren<QPushButton*>()) buttons << b->text();
  QCOMPARE(buttons, (QStringList{"&Select", "&Cancel"}));
  QCOMPARE(dlg.host(), QString("lower.example"));
  dlg.list()->setCurrentIndex(2);
  QCOMPARE(dlg.host(), QString("third.example"));
  CCliConnectDlg unknown(hosts, "gone.example");
  QCOMPARE(unknown.host(), QString("upper.example"));

  // Through the command line's frame: the same host connected in both trees
  // gives two entries of one name, which are told apart by position.
  start(false);
  int shown = -1;
  OnModal<CCliConnectDlg>([&shown](CCliConnectDlg* d) {
    shown = d->chosen();
    d->accept();
  });
  const std::optional<int> chosen =
      frame().commandLine()->cliConnectDialog({"twin.example", "twin.example"}, 1);
  QCOMPARE(shown, 1);
  QVERIFY(chosen.has_value());
  QCOMPARE(*chosen, 1);
}

// "Import Sites...": the file chooser starts in the other client's folder,
// the summary is shown and the new name is listed at once.
void TrelvoWindowTest::connectDlgImportsSites() {
  const QString home = dir_->path() + "/home";
  const QString folder = home + "/.config/filezilla";
  QVERIFY(QDir().mkpath(folder));
  QFile xml(folder + "/sitemanager.xml");
  QVERIFY(xml.open(QIODevice::WriteOnly));
  xml.write(
      "<FileZilla3><Servers><Folder>Work<Server><Host>ftp.example.org</Host>"
      "<Protocol>4</Protocol><Name>Site 1</Name></Server></Folder>"
      "<Server><Host>s</Host><Protocol>1</Protocol><Name>Shell</Name></Server>"
      "</Servers></FileZilla3>");
  xml.close();
  const QByteArray realHome = qgetenv("HOME");
  qputenv("HOME", home.toLocal8Bit());
  start(false);

  QString startedIn;
  QStringList listed;
  OnModal<CConnectDlg>([&](CConnectDlg* dlg) {
    OnModal<QFileDialog>([&](QFileDialog* chooser) {
      startedIn = chooser->directory().absolutePath();
      chooser->selectFile(folder + "/sitemanager.xml");
      static_cast<QDialog*>(chooser)->accept();
    });
    dlg->importButton()->click();
    for (int i = 0; i < dlg->connectionNameBox()->count(); ++i)
      listed << dlg->connectionNameBox()->itemText(i);
    dlg->reject();
  });
  frame().onCommand(kCmdConnect);
  qputenv("HOME", realHome);

  QCOMPARE(startedIn, folder);
  QCOMPARE(messages_, QStringList{"Imported 1 site:\n  Work/Site 1\nSkipped 1 site:\n"
                                  "  Shell: SFTP is not FTP\n"});
  QVERIFY2(listed.contains("Work/Site 1"), qPrintable(listed.join(", ")));
}

// Names are the server's or the disk's bytes: UTF-8 shows as such, a byte
// that is not UTF-8 (here Latin-1 "é") shows as \xE9 instead of a
// replacement character, in the file list and in the tree alike.
void TrelvoWindowTest::namesShowAsUtf8WithOtherBytesEscaped() {
  FileRows rows;
  rows.fill({FileRow{"caf\xc3\xa9.txt", {}, "1", {}, {}}, FileRow{"caf\xe9.txt", {}, "2", {}, {}}});
  FileRowsModel list(rows);
  QCOMPARE(list.data(list.index(0, 0), Qt::DisplayRole).toString(), QString("caf\u00e9.txt"));
  QCOMPARE(list.data(list.index(1, 0), Qt::DisplayRole).toString(), QString("caf\\xE9.txt"));

  TreeItems items;
  items.insert(0, TreeItem{"r\xe9sum\xe9", 0, {}});
  TreeItemsModel tree(items);
  QCOMPARE(tree.data(tree.index(0), Qt::DisplayRole).toString(), QString("r\\xE9sum\\xE9"));
}
