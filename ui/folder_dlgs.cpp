/*
 * Builds two small input dialogs on one pattern: a form of line edits above a shared OK/Cancel
 * box. The caller runs exec() and, once it returns Accepted, reads the typed text back through the
 * getters.
 */
#include "ui/folder_dlgs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvo::ui {

namespace {

// The OK button is the default, so Enter in either line edit accepts. Both buttons only close the
// dialog, with accept or reject, and leave any check of the text to the caller.
void AddButtons(QDialog* dlg, QVBoxLayout* top, const QString& okText) {
  auto* box = new QDialogButtonBox;
  box->addButton(okText, QDialogButtonBox::AcceptRole)->setDefault(true);
  box->addButton("&Cancel", QDialogButtonBox::RejectRole);
  QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  top->addWidget(box);
}

}  // namespace

CChdirDlg::CChdirDlg(const QString& currentFolder, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Change working folder");
  auto* current = new QLineEdit(currentFolder);
  current->setReadOnly(true);
  // Starts as the current folder with all of it selected, so typing replaces it, and pressing
  // Change without typing returns the same path.
  target_ = new QLineEdit(currentFolder);
  auto* form = new QFormLayout;
  form->addRow("Current Folder:", current);
  form->addRow("Change to (&Path):", target_);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  AddButtons(this, top, "C&hange");
  setMinimumWidth(420);
  target_->setFocus();
  target_->selectAll();
}

QString CChdirDlg::target() const { return target_->text(); }

CIbmVmDlg::CIbmVmDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Change Partition");
  target_ = new QLineEdit;
  account_ = new QLineEdit;
  auto* form = new QFormLayout;
  form->addRow("&Target:", target_);
  form->addRow("&Account:", account_);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  AddButtons(this, top, "C&hange");
}

QString CIbmVmDlg::target() const { return target_->text(); }
QString CIbmVmDlg::account() const { return account_->text(); }

}  // namespace trelvo::ui
