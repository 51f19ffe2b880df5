/*
 * A combo-box picker dialog shared by the disconnect and drive dialogs. The constructor fills the
 * list and preselects an entry. showEvent opens the drop-down once, after the first show, when the
 * list has two or more entries.
 */
#include "ui/choice_dlgs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvo::ui {

ChoiceDlg::ChoiceDlg(const QString& title, const QString& label, const QString& okText,
                     const QStringList& entries, const QString& preselect, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  list_ = new QComboBox;
  list_->addItems(entries);
  int at = list_->findText(preselect, Qt::MatchExactly);
  // A preselect without an exact match falls back to the first entry. An empty list leaves the
  // index at -1.
  list_->setCurrentIndex(at >= 0 ? at : 0);
  auto* caption = new QLabel(label);
  caption->setBuddy(list_);
  // The list opens by itself at start; its entries are named by the caption.
  list_->view()->setAccessibleName(caption->text().remove('&'));
  auto* ok = new QPushButton(okText);
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(caption);
  top->addWidget(list_);
  top->addLayout(buttons);
  setMinimumWidth(320);
}

int ChoiceDlg::chosen() const { return list_->currentIndex(); }

void ChoiceDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (opened_ || list_->count() < 2) return;
  opened_ = true;
  // A zero timer defers the popup until the dialog is on screen. opened_ keeps later shows from
  // opening it again.
  QTimer::singleShot(0, list_, [l = list_] { l->showPopup(); });
}

CDisconnectDlg::CDisconnectDlg(const QStringList& hosts, const QString& preselect, QWidget* parent)
    : ChoiceDlg("Disconnect from Host", "Host &Name:", "&Disconnect", hosts, preselect, parent) {}

CDriveDlg::CDriveDlg(const QStringList& sections, const QString& preselect, QWidget* parent)
    : ChoiceDlg("Change working drive/system", "Drive/System Name:", "C&hange", sections, preselect,
                parent) {}

}  // namespace trelvo::ui
