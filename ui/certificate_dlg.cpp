/*
 * Turns a certificate question from the connection engine into user text and a three-button
 * dialog. CertificateProblem maps the verifier's reason to a plain sentence.
 * ChangedCertificateWarning builds the refusal message for a kept certificate that no longer
 * matches. CCertificateDlg lays out the certificate's facts and records in choice_ which accept
 * button closed it; otherwise choice_ stays at refuse.
 */
#include "ui/certificate_dlg.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/text.h"

namespace trelvo::ui {

namespace {

// A plain substring test, so case matters: "Expired" would not match "expired".
bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Every text here comes from the server: never read as markup.
QLabel* PlainLabel(const std::string& text) {
  auto* label = new QLabel(Q(text));
  // PlainText stops Qt from guessing rich text, so tags inside a subject name show literally.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

// Used only by the changed-certificate warning; the dialog lays out the same facts in a form
// instead.
std::string Details(const vossik::CertificateFacts& f) {
  return "Subject: " + f.subject + "\nIssuer: " + f.issuer + "\nValid from " + f.notBefore +
         " until " + f.notAfter + "\nSHA-256 fingerprint: " + f.fingerprint;
}

}  // namespace

std::string CertificateProblem(const vossik::CertificateQuestion& q) {
  // The words are OpenSSL's verification errors.
  std::string plain;
  // The checks run in this order and the first match wins. A reason naming both "self signed" and
  // "issuer" therefore reads as self-signed.
  if (Contains(q.why, "self-signed") || Contains(q.why, "self signed"))
    plain = "It is self-signed: no certificate authority vouches for it.";
  else if (Contains(q.why, "expired"))
    plain = "It has expired.";
  else if (Contains(q.why, "not yet valid"))
    plain = "It is not valid yet.";
  else if (Contains(q.why, "mismatch"))
    plain = "It was issued for another name than " + q.host + ".";
  else if (Contains(q.why, "issuer"))
    plain = "Its issuer is not a certificate authority this system trusts.";
  // When no phrase matched, the raw reason stands alone after "Reason: ". Otherwise the plain
  // sentence comes first and the library's reason follows in parentheses.
  return plain.empty() ? "Reason: " + q.why : plain + " (" + q.why + ")";
}

std::string ChangedCertificateWarning(const vossik::CertificateQuestion& q,
                                      const std::string& acceptedBefore, const std::string& store) {
  const std::string where = q.host + " port " + std::to_string(q.port);
  // The quoted line joins host and port with one space, e.g. host h on port 990 gives "h 990".
  return "WARNING: the certificate of " + where +
         " is not the one accepted before. The connection was refused: someone may be "
         "listening in between.\n\n" +
         Details(q.facts) + "\nAccepted before: " + acceptedBefore +
         "\n\nIf the server's certificate was changed on purpose, remove the line \"" + q.host +
         " " + std::to_string(q.port) + "\" from " + store +
         " and connect again to be asked about the new one.";
}

CCertificateDlg::CCertificateDlg(const vossik::CertificateQuestion& q, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Server Certificate");
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* heading = PlainLabel("The certificate of " + q.host + " (port " + std::to_string(q.port) +
                             ") could not be verified.");
  auto* problem = PlainLabel(CertificateProblem(q));

  auto* form = new QFormLayout;
  form->addRow("Subject:", PlainLabel(q.facts.subject));
  form->addRow("Issuer:", PlainLabel(q.facts.issuer));
  form->addRow("Valid from:", PlainLabel(q.facts.notBefore));
  form->addRow("Valid until:", PlainLabel(q.facts.notAfter));
  QLabel* fingerprint = PlainLabel(q.facts.fingerprint);
  fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  form->addRow("SHA-256 fingerprint:", fingerprint);

  auto* advice = PlainLabel(
      "Accept it only if you know this fingerprint to be the server's. Accept Always keeps it "
      "for this host and port; a different certificate shown later is refused.");

  refuse_ = new QPushButton("&Refuse");
  once_ = new QPushButton("Accept &Once");
  always_ = new QPushButton("Accept &Always");
  // Enter refuses too: accepting takes a deliberate choice.
  refuse_->setDefault(true);
  refuse_->setAutoDefault(true);
  // Only Refuse is auto-default, so moving focus to an accept button does not make Enter trigger
  // it.
  once_->setAutoDefault(false);
  always_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(refuse_);
  buttons->addWidget(once_);
  buttons->addWidget(always_);

  auto* head = new QHBoxLayout;
  head->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(heading);
  texts->addWidget(problem);
  head->addLayout(texts, 1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(head);
  top->addLayout(form);
  top->addWidget(advice);
  top->addLayout(buttons);
  setMinimumWidth(560);

  connect(refuse_, &QPushButton::clicked, this, &QDialog::reject);
  // choice_ is set before accept(), so a caller reading choice() after exec() sees it. Refuse and
  // Escape go through reject() and leave it at kRefuse.
  connect(once_, &QPushButton::clicked, this, [this] {
    choice_ = vossik::CertificateChoice::kAcceptOnce;
    accept();
  });
  connect(always_, &QPushButton::clicked, this, [this] {
    choice_ = vossik::CertificateChoice::kAcceptAlways;
    accept();
  });
  refuse_->setFocus();
}

}  // namespace trelvo::ui
