/*
 * Builds the two login dialogs, each run through exec() by its caller and read only after it
 * reports Accepted. The first asks for a password under a read-only host label. The second edits a
 * prefilled user name, password and account and hands them back as a LoginFields value.
 */
#include "ui/password_dlgs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/text.h"

namespace trelvo::ui {

namespace {

// Shared Ok/Cancel row; the box is returned without a parent and becomes the dialog's child when
// the caller adds it to a layout.
QDialogButtonBox* OkCancel(QDialog* dlg) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  return box;
}

}  // namespace

CPasswordDlg::CPasswordDlg(const QString& host, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Password For Connecting to Remote Host");
  password_ = new QLineEdit;
  password_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout;
  auto* hostLabel = new QLabel(host);
  // Plain text, so a host name with markup characters is shown literally rather than rendered.
  hostLabel->setTextFormat(Qt::PlainText);
  form->addRow("Host Name:", hostLabel);
  form->addRow("&Password:", password_);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(OkCancel(this));
  password_->setFocus();
}

QString CPasswordDlg::password() const { return password_->text(); }

CCliPasswordDlg::CCliPasswordDlg(const LoginFields& data, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Connecting to Remote Host");
  user_ = new QLineEdit(Q(data.user));
  password_ = new QLineEdit(Q(data.password));
  password_->setEchoMode(QLineEdit::Password);
  account_ = new QLineEdit(Q(data.account));
  auto* form = new QFormLayout;
  form->addRow("&User Name:", user_);
  form->addRow("&Password:", password_);
  form->addRow("&Account (if any):", account_);
  auto* box = new QDialogButtonBox;
  box->addButton("&Connect", QDialogButtonBox::AcceptRole)->setDefault(true);
  box->addButton("&Cancel", QDialogButtonBox::RejectRole);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(box);
  // Focus starts on the password even though the user name comes first in the form.
  password_->setFocus();
}

LoginFields CCliPasswordDlg::values() const {
  // The brace order must match the order of LoginFields' members (user, password, account), as in
  // the constructor.
  return {S(user_->text()), S(password_->text()), S(account_->text())};
}

}  // namespace trelvo::ui
