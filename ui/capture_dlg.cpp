#include "ui/capture_dlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "model/message_texts.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "trace/capture_command.h"
#include "trace/capture_name.h"

namespace trelvo::ui {

CCaptureDlg::CCaptureDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("captureDlg");
  setWindowTitle("Capture control port traffic to Disk File");
  file_ = new QLineEdit;
  file_->setObjectName("captureFile");
  file_->setMaxLength(static_cast<int>(kCaptureNameMax));
  // Room for a full path of some length.
  file_->setMinimumWidth(file_->fontMetrics().averageCharWidth() * 48);
  browse_ = new QToolButton;
  browse_->setObjectName("browse");
  browse_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  browse_->setToolTip("Browse");
  browse_->setAccessibleName("Browse");
  connect(browse_, &QToolButton::clicked, this, &CCaptureDlg::browse);
  auto* box = new QDialogButtonBox;
  box->addButton("&Capture", QDialogButtonBox::AcceptRole)->setDefault(true);
  box->addButton("&Cancel", QDialogButtonBox::RejectRole);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* grid = new QGridLayout(this);
  auto* caption = new QLabel("Capture Traffic to File:");
  caption->setBuddy(file_);
  grid->addWidget(caption, 0, 0, 1, 2);
  grid->addWidget(file_, 1, 0);
  grid->addWidget(browse_, 1, 1);
  grid->addWidget(box, 2, 0, 1, 2);
}

QString CCaptureDlg::fileName() const { return file_->text(); }

void CCaptureDlg::browse() {
  // The system's save dialog: it asks before overwriting; its choice, as a
  // full path, replaces the name typed when the edit can hold it.
  QFileDialog dlg(this);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.selectFile("*");
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  const QString chosen = dlg.selectedFiles().first();
  // The edit would cut a longer path to a name of another file.
  if (chosen.size() > file_->maxLength()) {
    if (Seams().prompts)
      Seams().prompts->messageBox(texts::kInvalidFileName, kAppTitle, Icon::Information,
                                  Buttons::Ok);
    return;
  }
  file_->setText(chosen);
}

}  // namespace trelvo::ui
