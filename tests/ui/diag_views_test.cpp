// The trace area, the Capture dialog and printing a file to PDF, on the
// offscreen platform.
#include <sys/resource.h>
#include <unistd.h>

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <string>
#include <thread>

#include "printing/file_print.h"
#include "ui/capture_dlg.h"
#include "ui/hex_view.h"
#include "ui/qt_print_jobs.h"
#include "ui/text_view.h"

using namespace trelvo::ui;

class DiagViewsTest : public QObject {
  Q_OBJECT
 private slots:
  void traceTextShownAsLines_data();
  void traceTextShownAsLines();
  void traceKeepsACharacterSplitBetweenReports();
  void traceAreaKeepsItsLastLines();
  void captureDialogTakesTheBrowsedPath();
  void printsAFileToPdf();
  void viewerChoosesTextImageOrHex();
  void viewerOpensAHugeFileInTheHexView();
  void viewerReadsATextFileNoLongerThanItsLimit();
};

void DiagViewsTest::traceTextShownAsLines_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("shown");
  QTest::newRow("no line end") << QByteArray("220 Ready") << QString("220 Ready \n");
  QTest::newRow("CR LF inside") << QByteArray("331 Password\r\nrequired")
                                << QString("331 Password \nrequired \n");
  // Each line shows once: no empty line after a reply's own line end.
  QTest::newRow("reply line") << QByteArray("230 Logged in\r\n") << QString("230 Logged in \n");
  QTest::newRow("NUL bytes") << QByteArray("P\0W\0D", 5) << QString("PWD \n");
  QTest::newRow("only NUL") << QByteArray("\0", 1) << QString();
}

void DiagViewsTest::traceTextShownAsLines() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  CTextView view;
  view.appendTrace(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  QCOMPARE(view.traceArea()->toPlainText(), shown);
}

void DiagViewsTest::traceKeepsACharacterSplitBetweenReports() {
  // The engine reports what each read brought; a read may end inside a
  // character of several bytes. Its first bytes wait for the rest.
  CTextView view;
  view.appendTrace("257 \"/caf\xc3");
  view.appendTrace("\xa9\" is current\r\n");
  QCOMPARE(view.traceArea()->toPlainText(),
           QString::fromUtf8("257 \"/caf \n\xc3\xa9\" is current \n"));
  // Each session's unfinished character waits for that session's next report.
  view.clearTrace();
  view.appendTrace("caf\xc3", "one", 1);
  view.appendTrace("x\r\n", "two", 2);
  view.appendTrace("\xa9\r\n", "one", 1);
  QCOMPARE(view.traceArea()->toPlainText(),
           QString::fromUtf8("one | caf \ntwo | x \none | \xc3\xa9 \n"));
}

void DiagViewsTest::traceAreaKeepsItsLastLines() {
  CTextView view;
  for (int i = 0; i < 40; ++i)
    view.appendTrace(std::to_string(i) + ":" + std::string(996, 'a' + static_cast<char>(i % 26)));
  const QStringList lines = view.traceArea()->toPlainText().split('\n');
  // Once the area passed 30,000 characters, all but its last 30 lines were
  // replaced by one blank line each time it grew.
  QVERIFY(lines.size() <= 32);
  QVERIFY(view.traceArea()->document()->characterCount() < 33000);
  QCOMPARE(lines.first(), QString(" "));
  QVERIFY(lines.at(lines.size() - 2).startsWith("39:"));
  QVERIFY(lines.at(1).startsWith(QString::number(40 - (lines.size() - 2)) + ":"));

  // One report longer than the pending limit still reaches the area whole,
  // after the last 30 lines before it.
  view.appendTrace(std::string(25000, 'z'));
  const QStringList after = view.traceArea()->toPlainText().split('\n');
  QCOMPARE(after.at(after.size() - 2), QString(25000, 'z') + " ");
  QVERIFY(after.at(after.size() - 3).startsWith("39:"));
  QVERIFY(after.size() <= 33);
}

void DiagViewsTest::captureDialogTakesTheBrowsedPath() {
  QTemporaryDir dir;
  const QString chosen = dir.filePath("ctl.txt");
  CCaptureDlg dlg;
  QCOMPARE(dlg.windowTitle(), QString("Capture control port traffic to Disk File"));
  QCOMPARE(dlg.fileEdit()->maxLength(), 127);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!fd) return;
    seen = true;
    QCOMPARE(fd->acceptMode(), QFileDialog::AcceptSave);
    fd->selectFile(chosen);
    QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
  });
  dlg.browseButton()->click();
  QVERIFY(seen);
  QCOMPARE(dlg.fileName(), chosen);

  // A chosen path longer than the edit takes is not cut to name another
  // file: the edit keeps what it held.
  const QString longPath = dir.filePath(QString(130, 'c') + ".txt");
  seen = false;
  QTimer::singleShot(0, [&] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!fd) return;
    seen = true;
    fd->selectFile(longPath);
    QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
  });
  dlg.browseButton()->click();
  QVERIFY(seen);
  QCOMPARE(dlg.fileName(), chosen);
}

void DiagViewsTest::printsAFileToPdf() {
  QTemporaryDir dir;
  const QString text = dir.filePath("notes.txt");
  {
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A long line, a form feed and a last line without a line feed.
    QByteArray bytes = "first line\r\n\tindented\n";
    bytes += QByteArray(150, 'w') + "\n";
    bytes += "end of page one\fsecond page";
    QVERIFY(f.write(bytes) == bytes.size());
  }
  const QString pdf = dir.filePath("out.pdf");
  QtPrintJobs jobs;
  jobs.setOutputFileHook([&] { return pdf; });
  QCOMPARE(jobs.StartPrintJob("host", text.toStdString()), 1);
  QVERIFY(trelvo::PrintLocalFile(jobs.layout(), text.toStdString()));
  jobs.EndPrintJob();

  QProcess info;
  info.start("pdfinfo", {pdf});
  QVERIFY(info.waitForFinished(30000));
  QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
              .contains(QRegularExpression("Pages:\\s+2\\n")));

  QStringList pages;
  for (int page = 1; page <= 2; ++page) {
    QProcess p;
    p.start("pdftotext",
            {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    pages << QString::fromUtf8(p.readAllStandardOutput());
  }
  for (int page = 0; page < 2; ++page) {
    QVERIFY2(pages[page].contains(text), qPrintable(pages[page]));
    QVERIFY(pages[page].contains(QRegularExpression(QString("\\s%1\\s").arg(page + 1))));
  }
  QVERIFY(pages[0].contains("first line"));
  QVERIFY(pages[0].contains(" indented"));
  QVERIFY(pages[0].contains("end of page one"));
  QVERIFY(!pages[0].contains("second page"));
  QVERIFY(pages[1].contains("second page"));
  // The 150-character line is broken at the page's line width, not lost.
  qsizetype ws = 0;
  int wLines = 0;
  for (const QString& line : pages[0].split('\n')) {
    const QString t = line.trimmed();
    if (!t.isEmpty() && t.count('w') == t.size()) {
      ws += t.size();
      ++wLines;
    }
  }
  QCOMPARE(ws, qsizetype{150});
  QVERIFY(wLines >= 2);
}

void DiagViewsTest::viewerChoosesTextImageOrHex() {
  QTemporaryDir dir;
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QString();
    return f.fileName();
  };
  QImage img(7, 5, QImage::Format_RGB32);
  img.fill(Qt::red);
  QVERIFY(img.save(dir.filePath("pic.png")));
  using Mode = CTextView::ViewerMode;
  const struct {
    QString path;
    Mode mode;
    QString text;  // for text files
  } rows[] = {
      {write("utf8.txt", "gr\xc3\xbc\xc3\x9f dich\nline 2\n"), Mode::Text,
       QString::fromUtf8("gr\xc3\xbc\xc3\x9f dich\nline 2\n")},
      {write("latin1.txt", "gr\xfc\xdf dich\n"), Mode::Text,
       QString::fromLatin1("gr\xfc\xdf dich\n")},
      {write("utf16.txt", QByteArray("\xff\xfeh\0i\0", 6)), Mode::Text, QString("hi")},
      // A last character cut short is not UTF-8: its byte is shown, not dropped.
      {write("cut.txt", "gr\xc3\xbc dich\xc3"), Mode::Text,
       QString::fromLatin1("gr\xc3\xbc dich\xc3")},
      // An odd last byte is no UTF-16 character: shown in hex, not dropped.
      {write("utf16odd.bin", QByteArray("\xff\xfeh\0i\0!", 7)), Mode::Hex, QString()},
      {write("empty.txt", ""), Mode::Text, QString()},
      {dir.filePath("pic.png"), Mode::Image, QString()},
      {write("data.bin", QByteArray("\x7f"
                                    "ELF\x02\x01\x01\0\0\0\x01\x02",
                                    12)),
       Mode::Hex, QString()},
  };
  CTextView view;
  for (const auto& r : rows) {
    QVERIFY(!r.path.isEmpty());
    view.loadFile(r.path);
    QCOMPARE(view.loadedPath(), r.path);
    QCOMPARE(view.viewerMode(), r.mode);
    if (r.mode == Mode::Text) QCOMPARE(view.viewerText()->toPlainText(), r.text);
  }
  QCOMPARE(view.imageLabel()->pixmap().isNull(), true);  // cleared by the last load
  QCOMPARE(view.hexView()->rowText(0),
           QString("0000000000  7f 45 4c 46 02 01 01 00  00 00 01 02              .ELF........"));
  // A file that cannot be opened is not loaded: the reported path differs.
  view.loadFile(dir.filePath("missing"));
  QCOMPARE(view.loadedPath(), QString());
  QCOMPARE(view.viewerMode(), Mode::None);
  // Nor is one that opens but fails when read (this process's memory reads
  // as EIO at offset 0): what came before the error is not the file.
  QVERIFY(QFile("/proc/self/mem").open(QIODevice::ReadOnly));
  view.loadFile("/proc/self/mem");
  QCOMPARE(view.loadedPath(), QString());
  QCOMPARE(view.viewerMode(), Mode::None);
}

void DiagViewsTest::viewerOpensAHugeFileInTheHexView() {
  QTemporaryDir dir;
  const QString path = dir.filePath("huge.bin");
  // Past 32 GiB the rows outnumber what a scroll bar counts.
  for (const qint64 size : {qint64{1} << 30, qint64{40} << 30}) {
    QFile::remove(path);
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // Sparse: the disk holds almost nothing. A file system without room
      // for a file that long cannot show the second case.
      if (!f.resize(size - 3) && size > (qint64{1} << 30)) QSKIP("no sparse file of 40 GiB here");
      QCOMPARE(f.size(), size - 3);
      QVERIFY(f.seek(size - 3));
      QCOMPARE(f.write("end", 3), qint64{3});
    }
    rusage before{};
    QCOMPARE(getrusage(RUSAGE_SELF, &before), 0);
    CTextView view;
    view.resize(600, 300);
    view.showViewer();
    view.loadFile(path);
    QCOMPARE(view.loadedPath(), path);
    QCOMPARE(view.viewerMode(), CTextView::ViewerMode::Hex);
    CHexView* hex = view.hexView();
    QCOMPARE(hex->rowCount(), size / 16);
    QVERIFY(hex->rowText(size / 16 - 1).endsWith(".............end"));
    hex->verticalScrollBar()->setValue(hex->verticalScrollBar()->maximum());
    QVERIFY(hex->firstVisibleRow() > 0);
    // The scroll bar at its end shows the file's last row.
    const int fullRows = hex->viewport()->height() / hex->fontMetrics().height();
    QVERIFY2(hex->firstVisibleRow() + fullRows >= hex->rowCount(),
             qPrintable(QString::number(hex->rowCount() - hex->firstVisibleRow())));
    view.grab();  // paints the rows at the end
    rusage after{};
    QCOMPARE(getrusage(RUSAGE_SELF, &after), 0);
    // The peak resident size grew by far less than the file (kilobytes).
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 100 * 1024,
             qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss)));
  }
}

void DiagViewsTest::viewerReadsATextFileNoLongerThanItsLimit() {
  // A file that holds more when it is read than when it was opened (a log
  // being written, a pipe): the viewer takes no more than a text file's
  // limit and shows the rest in hex.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  QCOMPARE(::pipe(fds), 0);
  std::thread writer([fd = fds[1]] {
    const std::string block(64 * 1024, 'a');
    for (int i = 0; i < 80; ++i)  // 5 MiB
      if (::write(fd, block.data(), block.size()) < 0) break;
    ::close(fd);
  });
  CTextView view;
  const QString path = QString("/proc/self/fd/%1").arg(fds[0]);
  view.loadFile(path);
  const CTextView::ViewerMode mode = view.viewerMode();
  const qsizetype shown = view.viewerText()->toPlainText().size();
  view.loadFile(QString());  // lets the pipe go, so the writer ends
  ::close(fds[0]);
  writer.join();
  QCOMPARE(mode, CTextView::ViewerMode::Hex);
  QCOMPARE(shown, qsizetype{0});
}

QTEST_MAIN(DiagViewsTest)
#include "diag_views_test.moc"
