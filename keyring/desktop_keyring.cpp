#include "keyring/desktop_keyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace trelvo {

namespace {

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString Service() { return Text(kKeyringService); }

SecretAnswer AnswerOf(const QKeychain::Job& job) {
  SecretAnswer a;
  switch (job.error()) {
    case QKeychain::NoError:
      a.result = SecretResult::kOk;
      break;
    case QKeychain::EntryNotFound:
      a.result = SecretResult::kNotFound;
      break;
    default:
      a.result = SecretResult::kUnavailable;
      a.detail = job.errorString().toStdString();
      break;
  }
  return a;
}

class DesktopKeyring final : public SecretStore {
 public:
  explicit DesktopKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {
    // The keyring's answers arrive as Qt events.
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "trelvo";
      static char* argv[] = {name, nullptr};
      ownApplication_ = std::make_unique<QCoreApplication>(argc, argv);
    }
  }

  SecretAnswer store(std::string_view key, std::string_view secret) override {
    auto* job = new QKeychain::WritePasswordJob(Service());
    job->setKey(Text(key));
    // Text is stored as text (readable with secret-tool); bytes that are not
    // UTF-8 are stored as they are, so no password is altered.
    QByteArray bytes(secret.data(), static_cast<qsizetype>(secret.size()));
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
      job->setTextData(text);
    else
      job->setBinaryData(bytes);
    return Run(job, nullptr);
  }

  SecretAnswer load(std::string_view key) override {
    auto* job = new QKeychain::ReadPasswordJob(Service());
    job->setKey(Text(key));
    return Run(job, [job](SecretAnswer& a) {
      QByteArray data = job->binaryData();
      a.secret.assign(data.constData(), static_cast<std::size_t>(data.size()));
    });
  }

  SecretAnswer remove(std::string_view key) override {
    auto* job = new QKeychain::DeletePasswordJob(Service());
    job->setKey(Text(key));
    return Run(job, nullptr);
  }

 private:
  // Starts the job (it deletes itself once finished) and waits for it with
  // the event loop running; `take` reads a successful job's result.
  SecretAnswer Run(QKeychain::Job* job, const std::function<void(SecretAnswer&)>& take) {
    SecretAnswer answer;
    answer.result = SecretResult::kTimedOut;
    answer.detail = "no answer within " + std::to_string(timeout_.count()) + " ms";
    bool finished = false;
    QEventLoop loop;
    // Connected through the loop: a job finishing after the time-out finds
    // no receiver any more.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
      answer = AnswerOf(*done);
      if (answer.result == SecretResult::kOk && take) take(answer);
      finished = true;
      loop.quit();
    });
    QTimer::singleShot(timeout_, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec();
    return answer;
  }

  std::chrono::milliseconds timeout_;
  std::unique_ptr<QCoreApplication> ownApplication_;
};

}  // namespace

std::unique_ptr<SecretStore> OpenDesktopKeyring(std::chrono::milliseconds timeout) {
  return std::make_unique<DesktopKeyring>(timeout);
}

}  // namespace trelvo
