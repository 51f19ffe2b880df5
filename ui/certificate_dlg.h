// The question about a server certificate that could not be verified: who
// it names, who issued it, how long it is valid, its SHA-256 fingerprint and
// why it failed, answered with Refuse, Accept Once or Accept Always.
// Escape and closing the window refuse.
#pragma once

#include <QDialog>
#include <string>

#include "engine/known_certificates.h"

class QPushButton;

namespace trelvo::ui {

// The failure in the user's words, with the library's own words after it.
std::string CertificateProblem(const vossik::CertificateQuestion& q);

// The warning for a certificate refused because another one was accepted
// for good for that server, saying how to accept the new one when the change
// is expected (`store` is the known-certificates file).
std::string ChangedCertificateWarning(const vossik::CertificateQuestion& q,
                                      const std::string& acceptedBefore, const std::string& store);

class CCertificateDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CCertificateDlg(const vossik::CertificateQuestion& q, QWidget* parent = nullptr);

  vossik::CertificateChoice choice() const { return choice_; }
  QPushButton* refuseButton() const { return refuse_; }
  QPushButton* acceptOnceButton() const { return once_; }
  QPushButton* acceptAlwaysButton() const { return always_; }

 private:
  vossik::CertificateChoice choice_ = vossik::CertificateChoice::kRefuse;
  QPushButton* refuse_;
  QPushButton* once_;
  QPushButton* always_;
};

}  // namespace trelvo::ui
