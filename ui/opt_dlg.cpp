/*
 * Shows the four confirm-before settings as check boxes seeded from the shared settings object and
 * writes them back only when Set is pressed. Cancel, or closing the dialog, rejects it and leaves
 * the settings as they were.
 */
#include "ui/opt_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "profile/app_settings.h"

namespace trelvo::ui {

COptDlg::COptDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Confirmations");
  // The settings are read once here, so changes made elsewhere while the dialog is open are not
  // shown.
  const AppSettings& s = Settings();
  copy_ = new QCheckBox("Cop&y");
  overwrite_ = new QCheckBox("&Overwrite");
  delete_ = new QCheckBox("&Delete");
  print_ = new QCheckBox("&Print");
  copy_->setChecked(s.confirmCopy);
  overwrite_->setChecked(s.confirmOverwrite);
  delete_->setChecked(s.confirmDelete);
  print_->setChecked(s.confirmPrint);
  auto* group = new QGroupBox("Confirm before");
  auto* boxes = new QVBoxLayout(group);
  boxes->addWidget(copy_);
  boxes->addWidget(overwrite_);
  boxes->addWidget(delete_);
  boxes->addWidget(print_);
  auto* set = new QPushButton("&Set");
  // Set is the default button, so Enter stores the boxes rather than cancelling.
  set->setDefault(true);
  auto* cancel = new QPushButton("&Cancel");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(set);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  auto* top = new QHBoxLayout(this);
  top->addWidget(group, 1);
  top->addLayout(buttons);
  connect(set, &QPushButton::clicked, this, &COptDlg::onSet);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void COptDlg::onSet() {
  AppSettings& s = Settings();
  s.confirmCopy = copy_->isChecked();
  s.confirmOverwrite = overwrite_->isChecked();
  s.confirmDelete = delete_->isChecked();
  s.confirmPrint = print_->isChecked();
  // accept() comes after all four stores, so exec() reports Accepted only once the settings hold
  // the new values.
  accept();
}

}  // namespace trelvo::ui
