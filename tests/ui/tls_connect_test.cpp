// The Trelvo window connecting with TLS on the offscreen platform: vsftpd on
// loopback with a self-signed certificate made here, the Connect dialog's
// Security list, and the question about the certificate answered Accept
// Once, Escape (refuse) and Accept Always, then a changed certificate
// refused with a warning; and the failures told in the user's words.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "profile/profile_tls.h"
#include "model/program_state.h"
#include "engine/known_certificates.h"
#include "engine/vossik_engine.h"
#include "explorer/command_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"
#include "ui/certificate_dlg.h"
#include "ui/connect_dlg.h"
#include "ui/main_frame.h"
#include "ui/qt_prompts.h"
#include "ui/trelvo_app.h"
#include "ui_test_support.h"

using namespace trelvo;
using namespace trelvo::ui;
using namespace trelvo::uitest;

namespace {

// Tests TLS connections in the program's window against vsftpd on loopback, and the wording of
// certificate problems. initTestCase makes one self-signed certificate and the server's root
// folder for the whole run. Each connecting test calls startProgram, which points the program's
// drives, profile and config folder into a fresh temporary folder, starts vsftpd with that
// certificate, starts the timer that runs answerModals, and opens the window. Modal dialogs are
// answered from the timer while the connect runs. Each test then checks the question count,
// recorded messages, the upper tree's host line and the known-certificates file.
QString LabelTexts(const QWidget* w) {
  QStringList out;
  for (const QLabel* l : w->findChildren<QLabel*>()) out << l->text();
  return out.join("\n");
}

}  // namespace

class TlsConnectTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();

  void explicitTlsThroughTheDialogAcceptedOnceThenLists();
  void escapeRefusesTheCertificate();
  void acceptedAlwaysIsKeptAndAChangedOneIsRefusedWithAWarning();
  void problemsInTheUsersWords_data();
  void problemsInTheUsersWords();

 private:
  // vsftpd with the certificate, and the program with its window up.
  void startProgram();
  void connectPreset();
  bool hostShown() const;
  // Lies under the XDG_CONFIG_HOME that startProgram sets, so it is valid only after startProgram
  // has made dir_.
  QString knownCertificates() const { return dir_->path() + "/config/Kalvenor/known_certificates"; }

  // Message boxes are answered Ok, their texts recorded; certificate
  // questions are counted and answered by `certificateAnswer_` (Refuse
  // when it is empty).
  void answerModals();
  // Reset to nullptr by every startProgram, so one test's answer never carries into the next.
  std::function<void(CCertificateDlg*)> certificateAnswer_;
  int certificateQuestions_ = 0;

  std::unique_ptr<QTemporaryDir> dir_;
  // Filled once by initTestCase and kept for every test, while dir_, server_ and app_ are made
  // again per test.
  test::TempDir keys_;
  test::TempDir root_;
  std::string cert_, key_, fingerprint_;
  std::unique_ptr<test::ServerProcess> server_;
  std::unique_ptr<CTrelvoApp> app_;
  QTimer boxes_;
  QStringList messages_;
};

void TlsConnectTest::initTestCase() {
  // QSKIP in initTestCase skips every test of the class, including the table-driven one that needs
  // no server.
  if (geteuid() != 0) QSKIP("vsftpd needs root");
  const test::TestCertificate made = test::MakeTestCertificate(keys_.str(), "server");
  cert_ = made.cert;
  key_ = made.key;
  fingerprint_ = made.fingerprint;
  // An empty fingerprint would make the later contains() checks pass on any text.
  QVERIFY(!fingerprint_.empty());
  root_.write("README.txt", "hello\n");
}

void TlsConnectTest::startProgram() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  const QString d = dir_->path();
  QVERIFY(QDir(d).mkpath("a"));
  qputenv("TRELVO_DRIVES", (d + "/a").toLocal8Bit());
  qputenv("TRELVO_PROFILE", (d + "/Trelvo.WRK").toLocal8Bit());
  // Where the program keeps the certificates accepted for good.
  qputenv("XDG_CONFIG_HOME", (d + "/config").toLocal8Bit());
  // Up to five tries, each on a newly chosen free port. The loop stops at the first server that
  // reports ok; after five failures the last one fails the QVERIFY below.
  for (int attempt = 0; attempt < 5 && !(server_ && server_->ok()); ++attempt)
    server_ = std::make_unique<test::ServerProcess>(std::vector<std::string>{
        "bash", std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh", "--root", root_.str(),
        "--port", std::to_string(FreeLowPort()), "--tls", cert_, key_});
  QVERIFY(server_->ok());

  messages_.clear();
  certificateAnswer_ = nullptr;
  certificateQuestions_ = 0;
  // The same timer is connected once per test. UniqueConnection keeps answerModals from being
  // connected again, which would count and answer each dialog more than once per tick.
  connect(&boxes_, &QTimer::timeout, this, &TlsConnectTest::answerModals, Qt::UniqueConnection);
  boxes_.start(kPollMs);
  app_ = std::make_unique<CTrelvoApp>();
  app_->engine().setConnectTimeout(std::chrono::seconds(5));
  app_->engine().setReplyTimeout(std::chrono::seconds(20));
  app_->engine().setDataTimeout(std::chrono::seconds(20));
  StartOptions options;
  options.runStartUpCommand = false;
  app_->InitInstance(options);
  QVERIFY(QTest::qWaitForWindowExposed(&app_->frame()));
  app_->frame().startUp();
}

// The timer stops first so no tick touches dialogs of a program being destroyed. The program goes
// before the server it may still be connected to.
void TlsConnectTest::cleanup() {
  boxes_.stop();
  app_.reset();
  server_.reset();
  dir_.reset();
}

void TlsConnectTest::answerModals() {
  QWidget* modal = QApplication::activeModalWidget();
  // A modal that exists but is not yet shown is left for a later tick.
  if (!modal || !modal->isVisible()) return;
  if (auto* question = qobject_cast<CCertificateDlg*>(modal)) {
    ++certificateQuestions_;
    // The dialog is counted before it is answered. The answer closes it, so one question counts
    // once.
    if (certificateAnswer_)
      certificateAnswer_(question);
    else
      question->refuseButton()->click();
    return;
  }
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (!box) return;
  messages_ << box->text();
  if (QAbstractButton* b = box->button(QMessageBox::Ok)) b->click();
}

// Connects through prompts preset with explicit TLS and anonymous login, without the Connect
// dialog. Callers check the outcome as soon as onCommand returns.
void TlsConnectTest::connectPreset() {
  ConnectParameters p;
  p.hostName = "127.0.0.1";
  p.hostTypeKeyword = "UNIX";
  p.hostType = 1;
  p.port = server_->port();
  p.login = "anonymous";
  p.tlsMode = TlsMode::kExplicit;
  app_->prompts().presetConnection(p);
  app_->frame().onCommand(kCmdConnect);
}

bool TlsConnectTest::hostShown() const {
  const TreePane& upper = app_->doc().tree(0);
  for (int i = 0; i < upper.items().count(); ++i)
    if (upper.items().at(i).text == "[TLS] anonymous@127.0.0.1:" + std::to_string(server_->port()))
      return true;
  return false;
}

void TlsConnectTest::explicitTlsThroughTheDialogAcceptedOnceThenLists() {
  startProgram();
  // A failed QVERIFY inside startProgram returns only from startProgram, so the test checks and
  // stops here.
  if (QTest::currentTestFailed()) return;
  // setCurrentIndex alone does not emit activated, so the signal is emitted by hand for the dialog
  // to update the port. Implicit TLS (index 3) moves the standard port to 990; explicit (index 1)
  // brings back 21.
  OnModal<CConnectDlg>([&](CConnectDlg* dlg) {
    QComboBox* security = dlg->tlsModeBox();
    QCOMPARE(security->count(), 4);
    QCOMPARE(security->itemText(1), QString("Explicit TLS (required)"));
    QCOMPARE(security->currentIndex(), 0);
    // The port follows implicit TLS while it is the standard one.
    QCOMPARE(dlg->portEdit()->text(), QString("21"));
    security->setCurrentIndex(3);
    emit security->activated(3);
    QCOMPARE(dlg->portEdit()->text(), QString("990"));
    security->setCurrentIndex(1);
    emit security->activated(1);
    QCOMPARE(dlg->portEdit()->text(), QString("21"));

    dlg->connectionNameBox()->setEditText("Secure server");
    dlg->hostNameEdit()->setText("127.0.0.1");
    dlg->portEdit()->setText(QString::number(server_->port()));
    dlg->loginEdit()->setText("anonymous");
    dlg->connectButton()->click();
  });
  // Checks what the question shows (host and port, self-signed, the subject, the fingerprint).
  // Refuse is the default button, so Enter refuses.
  certificateAnswer_ = [this](CCertificateDlg* dlg) {
    const QString shown = LabelTexts(dlg);
    QVERIFY2(shown.contains("127.0.0.1 (port " + QString::number(server_->port()) + ")"),
             qPrintable(shown));
    QVERIFY2(shown.contains("self-signed"), qPrintable(shown));
    QVERIFY(shown.contains("/CN=trelvo-test"));
    QVERIFY(shown.contains(QString::fromStdString(fingerprint_)));
    QVERIFY(dlg->refuseButton()->isDefault());
    dlg->acceptOnceButton()->click();
  };
  app_->frame().onCommand(kCmdConnect);

  QCOMPARE(certificateQuestions_, 1);
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
  QVERIFY(hostShown());
  const FileListPane& list = app_->doc().list(0);
  QCOMPARE(list.rows().count(), 1);
  QCOMPARE(list.rows().at(0).name, std::string("README.txt"));
  // The new connection was saved with its mode; accepting once keeps nothing.
  QCOMPARE(StoredTlsMode("Secure server"), TlsMode::kExplicit);
  // StoredTlsMode reads the mode saved under the connection's name. Accepting once must not create
  // the known-certificates file.
  QVERIFY(!QFile::exists(knownCertificates()));
}

void TlsConnectTest::escapeRefusesTheCertificate() {
  startProgram();
  if (QTest::currentTestFailed()) return;
  // Escape counts as a refusal: no host line, one connect failure message, nothing kept.
  certificateAnswer_ = [](CCertificateDlg* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); };
  connectPreset();
  QCOMPARE(certificateQuestions_, 1);
  QVERIFY(!hostShown());
  QVERIFY2(messages_.size() == 1 && messages_[0].startsWith("Unable to connect to host"),
           qPrintable(messages_.join(" | ")));
  QVERIFY(!QFile::exists(knownCertificates()));
}

void TlsConnectTest::acceptedAlwaysIsKeptAndAChangedOneIsRefusedWithAWarning() {
  startProgram();
  if (QTest::currentTestFailed()) return;
  // Accept Always must connect and create the known-certificates file.
  certificateAnswer_ = [](CCertificateDlg* dlg) { dlg->acceptAlwaysButton()->click(); };
  connectPreset();
  QCOMPARE(certificateQuestions_, 1);
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
  QVERIFY(hostShown());
  QVERIFY(QFile::exists(knownCertificates()));

  // The server shows another certificate than the one kept: refused with a
  // warning that names both, without asking.
  const std::string other(fingerprint_.size(), 'A');
  // Records for this host and port a fingerprint of the same length that cannot match the
  // server's. The next connect then meets a certificate different from the kept one.
  QCOMPARE(vossik::KnownCertificates(knownCertificates().toStdString())
               .remember("127.0.0.1", server_->port(), other),
           0);
  connectPreset();
  // Still one question: a changed certificate is refused without asking.
  QCOMPARE(certificateQuestions_, 1);
  // Two boxes are expected, in order: the warning, then the connect failure.
  QVERIFY2(messages_.size() == 2, qPrintable(messages_.join(" | ")));
  QVERIFY2(messages_[0].startsWith("WARNING: the certificate of 127.0.0.1 port " +
                                   QString::number(server_->port()) +
                                   " is not the one accepted before."),
           qPrintable(messages_[0]));
  // The warning names the kept fingerprint, the server's one and the file path, so the user can
  // find the entry.
  QVERIFY(messages_[0].contains(QString::fromStdString("Accepted before: " + other)));
  QVERIFY(messages_[0].contains(QString::fromStdString(fingerprint_)));
  QVERIFY(messages_[0].contains(knownCertificates()));
  QVERIFY(messages_[1].startsWith("Unable to connect to host"));
}

void TlsConnectTest::problemsInTheUsersWords_data() {
  QTest::addColumn<QString>("why");
  QTest::addColumn<QString>("shown");
  // OpenSSL's words for the failures a user meets.
  QTest::newRow("self-signed") << "self-signed certificate"
                               << "It is self-signed: no certificate authority vouches for it. "
                                  "(self-signed certificate)";
  QTest::newRow("expired") << "certificate has expired"
                           << "It has expired. (certificate has expired)";
  QTest::newRow("early") << "certificate is not yet valid"
                         << "It is not valid yet. (certificate is not yet valid)";
  // The wrong-name sentence takes the host from the question, here "ftp.example".
  QTest::newRow("wrong name") << "hostname mismatch"
                              << "It was issued for another name than ftp.example. "
                                 "(hostname mismatch)";
  QTest::newRow("unknown issuer")
      << "unable to get local issuer certificate"
      << "Its issuer is not a certificate authority this system trusts. (unable to get local "
         "issuer certificate)";
  QTest::newRow("other") << "certificate revoked"
                         << "Reason: certificate revoked";
}

// Needs no server or window; CertificateProblem is given only the question's host and reason.
void TlsConnectTest::problemsInTheUsersWords() {
  QFETCH(QString, why);
  QFETCH(QString, shown);
  vossik::CertificateQuestion q;
  q.host = "ftp.example";
  q.why = why.toStdString();
  QCOMPARE(QString::fromStdString(CertificateProblem(q)), shown);
}

int main(int argc, char** argv) { return RunInOwnHome<TlsConnectTest>(argc, argv); }

#include "tls_connect_test.moc"
