// The View and Print commands in the running program on the offscreen
// platform, against a pyftpdlib server on loopback: remote files in the
// bottom row's viewer through private view files, and a remote file printed
// to PDF (read back with pdfinfo and pdftotext).
#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "profile/app_settings.h"
#include "model/program_state.h"
#include "engine/vossik_engine.h"
#include "explorer/command_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "ui/main_frame.h"
#include "ui/qt_print_jobs.h"
#include "ui/qt_prompts.h"
#include "ui/splitter_frame.h"
#include "ui/text_view.h"
#include "ui/trelvo_app.h"
#include "ui_test_support.h"

using namespace trelvo;
using namespace trelvo::ui;
using namespace trelvo::uitest;

namespace {

// Runs pdftotext on one page only, since -f and -l are both that page, with -layout keeping the
// column spacing and "-" sending the text to stdout. It waits up to 30 s and never checks the exit
// status, so if the tool fails the result is empty text that the callers' contains() checks then
// reject.
QString PdfText(const QString& pdf, int page) {
  QProcess p;
  p.start("pdftotext",
          {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Each private slot runs as a Qt Test function, with init before it and cleanup after it, so every
// test builds its own folders, server and program instance.
class ViewPrintTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void viewsRemoteFilesInTheViewer();
  void printsARemoteFileToPdf();

 private:
  // Needs root_ set first, because the server serves that folder; both tests write root_ before
  // calling this.
  void startConnected();
  // Selects the one row of the upper list named `name`.
  void selectOnly(const std::string& name);
  void answerMessageBoxes();
  CMainFrame& frame() { return app_->frame(); }
  CMainDoc& doc() { return app_->doc(); }
  QString viewFolder() const { return dir_->path() + "/cache/Trelvo/view"; }

  // Holds the drives a and b, the profile, the cache (and so the view folder) and the printed PDF.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<test::TempDir> root_;
  std::unique_ptr<test::ServerProcess> server_;
  std::unique_ptr<CTrelvoApp> app_;
  // Polls every 10 ms for the whole test so that a message box's modal loop never blocks a
  // command; messages_ keeps each box's text so a test can require no box or one exact message.
  QTimer boxes_;
  QStringList messages_;
};

// The environment is set here, before startConnected builds CTrelvoApp, so the program finds its
// drives, profile and cache under dir_, which is where viewFolder() points.
void ViewPrintTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  const QString d = dir_->path();
  for (const char* drive : {"a", "b"}) QVERIFY(QDir(d).mkpath(drive));
  qputenv("TRELVO_DRIVES", (d + "/a:" + d + "/b").toLocal8Bit());
  qputenv("TRELVO_PROFILE", (d + "/Trelvo.WRK").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (d + "/cache").toLocal8Bit());
  messages_.clear();
  // UniqueConnection matters because init runs before every test; a second plain connect would
  // call answerMessageBoxes twice per tick.
  connect(&boxes_, &QTimer::timeout, this, &ViewPrintTest::answerMessageBoxes,
          Qt::UniqueConnection);
  boxes_.start(10);
}

// The timer stops before anything is torn down, and the app goes before dir_, which holds its
// profile and cache.
void ViewPrintTest::cleanup() {
  boxes_.stop();
  app_.reset();
  server_.reset();
  root_.reset();
  dir_.reset();
}

void ViewPrintTest::answerMessageBoxes() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // Waits until a QMessageBox is both the active modal widget and visible. Only the Ok button is
  // clicked, so a box without Ok stays open.
  if (!box || !box->isVisible()) return;
  messages_ << box->text();
  if (QAbstractButton* b = box->button(QMessageBox::Ok)) b->click();
}

void ViewPrintTest::startConnected() {
  // The loop stops at the first server that reports ok and gives up after five attempts, because
  // the random port from FreeLowPort can be taken again before the server binds it.
  for (int attempt = 0; attempt < 5 && !(server_ && server_->ok()); ++attempt)
    server_ = std::make_unique<test::ServerProcess>(test::FtpServerCommand(
        {"--root", root_->str(), "--user", "demo:demo", "--port", std::to_string(FreeLowPort())}));
  QVERIFY(server_->ok());
  app_ = std::make_unique<CTrelvoApp>();
  StartOptions options;
  options.runStartUpCommand = false;
  app_->InitInstance(options);
  // startUp runs only once the main window is exposed on the offscreen platform.
  QVERIFY(QTest::qWaitForWindowExposed(&frame()));
  frame().startUp();
  ConnectParameters p;
  p.connectionName = "Test server";
  p.hostName = "127.0.0.1";
  p.hostTypeKeyword = "UNIX";
  p.hostType = 1;
  p.port = server_->port();
  p.login = "demo";
  p.password = "demo";
  // The connection is preset on the prompts object before kCmdConnect is sent, and the check after
  // it requires tree 0 to hold 4 entries.
  app_->prompts().presetConnection(p);
  frame().onCommand(kCmdConnect);
  QCOMPARE(App().trees[0].count, 4);
}

void ViewPrintTest::selectOnly(const std::string& name) {
  FileRows& rows = doc().list(0).rows();
  // Clears every selection first, so exactly one row is selected when this returns.
  rows.setAll(false, 0);
  for (int r = 0; r < rows.count(); ++r)
    if (rows.at(r).name == name) {
      rows.setSelected(r, true);
      return;
    }
  // A name no listing shows (what a hostile server could list).
  FileRow row;
  row.name = name;
  row.size = "6";
  row.selected = true;
  rows.insertSorted(row);
}

// Each view file is "TrelvotmpVVV" plus the remote name with '/' turned into '_', e.g. "pub/b.txt"
// gives "TrelvotmpVVVpub_b.txt".
void ViewPrintTest::viewsRemoteFilesInTheViewer() {
  root_ = std::make_unique<test::TempDir>();
  root_->write("README.txt", "hello\n");
  root_->write("empty.txt", "");
  root_->write("pub/b.txt", "in pub\n");
  QImage img(9, 7, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QVERIFY(img.save(QString::fromStdString((root_->path() / "pic.png").string())));
  startConnected();
  CTextView* viewer = frame().explorer()->textView();
  QVERIFY(!Settings().viewerShown);
  // Files come in the transfer type in force: an image needs Binary.
  frame().onCommand(kCmdBinary);
  QCOMPARE(App().transferType, int(kTypeBinary));

  using Mode = CTextView::ViewerMode;
  const struct {
    std::string name;
    QString viewFile;
    Mode mode;
  } rows[] = {
      {"README.txt", "TrelvotmpVVVREADME.txt", Mode::Text},
      {"pic.png", "TrelvotmpVVVpic.png", Mode::Image},
      // The server resolves these; the view file stays in the view folder.
      {"../README.txt", "TrelvotmpVVV.._README.txt", Mode::Text},
      {"pub/b.txt", "TrelvotmpVVVpub_b.txt", Mode::Text},
  };
  for (const auto& r : rows) {
    selectOnly(r.name);
    QVERIFY(frame().commandEnabled(kCmdView));
    frame().onCommand(kCmdView);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
    QCOMPARE(viewer->loadedPath(), viewFolder() + "/" + r.viewFile);
    // Comparing canonical paths shows that the "../" name still lands inside the view folder and
    // not above it.
    QCOMPARE(QFileInfo(viewer->loadedPath()).canonicalPath(),
             QFileInfo(viewFolder()).canonicalFilePath());
    QCOMPARE(viewer->viewerMode(), r.mode);
    QVERIFY(Settings().viewerShown);
    QCOMPARE(viewer->currentIndex(), 1);  // the viewer, not the trace area
    QVERIFY(frame().explorer()->bottomRow() > 0);
    QCOMPARE(App().busy, 0);
  }
  // Only the last view file is left, so each View removes the file of the one before it.
  QCOMPARE(QDir(viewFolder()).entryList(QDir::Files), QStringList{"TrelvotmpVVVpub_b.txt"});

  // An empty file is reported; the viewer keeps what it showed.
  selectOnly("empty.txt");
  frame().onCommand(kCmdView);
  QCOMPARE(messages_,
           QStringList{"empty.txt : File is either empty or of unknown type, nothing to view"});
  // The failed View leaves the viewer on pub/b.txt, the last file shown.
  QCOMPARE(viewer->loadedPath(), viewFolder() + "/TrelvotmpVVVpub_b.txt");

  // Two files selected: View is greyed.
  doc().list(0).rows().setAll(true, 1);
  // View needs exactly one row selected, while Print still accepts several.
  QVERIFY(!frame().commandEnabled(kCmdView));
  QVERIFY(frame().commandEnabled(kCmdPrint));
}

void ViewPrintTest::printsARemoteFileToPdf() {
  root_ = std::make_unique<test::TempDir>();
  // The text mixes CRLF line ends, a tab and a form feed; the form feed must start page two and
  // the tab must come out as spacing (" thank you.").
  root_->write("letter.txt", "Dear reader,\r\n\tthank you.\r\nend of page one\fpage two");
  startConnected();
  Settings().confirmPrint = false;
  // In ASCII a remote file is fetched in Binary for printing, then the
  // type is put back.
  frame().onCommand(kCmdAscii);
  QCOMPARE(App().transferType, int(kTypeAscii));
  const QString pdf = dir_->path() + "/letter.pdf";
  int asked = 0;
  // The hook gives the output file in place of the print dialog; asked counting 1 shows it is
  // asked once per job.
  app_->printJobs().setOutputFileHook([&] {
    ++asked;
    return pdf;
  });
  selectOnly("letter.txt");
  QVERIFY(frame().commandEnabled(kCmdPrint));
  frame().onCommand(kCmdPrint);
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
  QCOMPARE(asked, 1);
  // The type is back to ASCII after the Binary fetch for printing.
  QCOMPARE(App().transferType, int(kTypeAscii));
  QCOMPARE(App().busy, 0);

  QProcess info;
  info.start("pdfinfo", {pdf});
  QVERIFY(info.waitForFinished(30000));
  const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
  QVERIFY2(infoText.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(infoText));
  QVERIFY2(infoText.contains(QRegularExpression(
               "Title:\\s+demo@127\\.0\\.0\\.1:" + QString::number(server_->port()) + "\\n")),
           qPrintable(infoText));
  const QString one = PdfText(pdf, 1);
  const QString two = PdfText(pdf, 2);
  // Every page carries the file name and its own page number.
  QVERIFY2(one.contains("letter.txt") && one.contains(QRegularExpression("\\s1\\s")),
           qPrintable(one));
  QVERIFY(one.contains("Dear reader,"));
  QVERIFY(one.contains(" thank you."));
  QVERIFY(one.contains("end of page one"));
  QVERIFY(!one.contains("page two"));
  QVERIFY2(two.contains("letter.txt") && two.contains(QRegularExpression("\\s2\\s")),
           qPrintable(two));
  QVERIFY(two.contains("page two"));

  // Cancel in the print dialog prints nothing and says nothing.
  QVERIFY(QFile::remove(pdf));
  // An empty file name from the hook acts as Cancel in the print dialog.
  app_->printJobs().setOutputFileHook([] { return QString(); });
  selectOnly("letter.txt");
  frame().onCommand(kCmdPrint);
  QVERIFY(!QFile::exists(pdf));
  QVERIFY(messages_.isEmpty());

  // Print Setup opens the page setup of the printer that later jobs use,
  // and a job after it prints as before.
  QVERIFY(frame().commandEnabled(kCmdPrintSetup));
  bool setupShown = false;
  // kCmdPrintSetup blocks in the dialog's own loop, so this timer finds the QPageSetupDialog every
  // 20 ms and rejects it; it is stopped once the command returns.
  QTimer closer;
  connect(&closer, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget())) {
      setupShown = true;
      dlg->reject();
    }
  });
  closer.start(20);
  frame().onCommand(kCmdPrintSetup);
  closer.stop();
  QVERIFY(setupShown);
  app_->printJobs().setOutputFileHook([&] { return pdf; });
  selectOnly("letter.txt");
  frame().onCommand(kCmdPrint);
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
  // letter.pdf was removed and the cancelled job made none, so a second page here proves that the
  // job after Print Setup wrote it.
  QCOMPARE(PdfText(pdf, 2).contains("page two"), true);
}

// QTEST_MAIN builds the QApplication and runs every slot; the .moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_MAIN(ViewPrintTest)
#include "view_print_test.moc"
