/*
 * Builds the question dialogs and the two-field name dialogs that the transfer code shows.
 * QuestionDlg lays out the question icon, the wrapped question and one push button per label; each
 * button stores its own index in answer_ and accepts, while a dialog closed any other way keeps
 * the index it was built with. CConfirmDlg and COverwriteDlg pick the labels and that index, then
 * translate the index into their answer enums. NameFieldsDlg pairs a read-only field with an
 * editable one, and its subclasses only supply fixed labels; the two target dialogs pass fixed
 * strings to ChoiceDlg.
 */
#include "ui/transfer_dlgs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace trelvo::ui {

QuestionDlg::QuestionDlg(const QString& text, const QStringList& buttons, int escapeAnswer,
                         QWidget* parent)
    : QDialog(parent), answer_(escapeAnswer) {
  setWindowTitle("Kalvenor FTP Client");
  auto* icon = new QLabel;
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
  auto* question = new QLabel(text);
  question->setWordWrap(true);
  // Plain text keeps a file name containing markup characters from being read as rich text by the
  // label.
  question->setTextFormat(Qt::PlainText);
  setAccessibleDescription(text);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(question, 1);
  auto* box = new QHBoxLayout;
  box->addStretch(1);
  for (int i = 0; i < buttons.size(); ++i) {
    auto* b = new QPushButton(buttons[i]);
    // The first button takes Enter, so a plain Enter answers with index 0.
    if (i == 0) b->setDefault(true);
    // Each lambda captures its own index by value; the answer is written before accept() so it is
    // in place when exec() returns.
    connect(b, &QPushButton::clicked, this, [this, i] {
      answer_ = i;
      accept();
    });
    box->addWidget(b);
  }
  auto* top = new QVBoxLayout(this);
  top->addLayout(row);
  top->addLayout(box);
  setMinimumWidth(420);
}

CConfirmDlg::CConfirmDlg(const QString& text, QWidget* parent)
    : QuestionDlg(text, {"&Yes", "Yes to &all", "&No", "&Cancel"}, 3, parent) {}

ConfirmAnswer CConfirmDlg::confirmAnswer() const {
  switch (answer()) {
    case 0:
      return ConfirmAnswer::Yes;
    case 1:
      return ConfirmAnswer::YesToAll;
    case 2:
      return ConfirmAnswer::No;
    default:
      // Index 3 and any other value fall here, which includes the escape answer.
      return ConfirmAnswer::Cancel;
  }
}

COverwriteDlg::COverwriteDlg(const QString& text, bool offerResume, QWidget* parent)
    // Closing the question keeps the existing file.
    : QuestionDlg(text,
                  offerResume ? QStringList{"&Yes", "Yes to &all", "&No", "&Change name", "&Resume"}
                              : QStringList{"&Yes", "Yes to &all", "&No", "&Change name"},
                  2, parent) {}

OverwriteAnswer COverwriteDlg::overwriteAnswer() const {
  switch (answer()) {
    case 0:
      return OverwriteAnswer::Yes;
    case 1:
      return OverwriteAnswer::YesToAll;
    case 2:
      return OverwriteAnswer::No;
    case 4:
      return OverwriteAnswer::Resume;
    default:
      // Index 3, "&Change name", lands here; index 4 is only reachable when the "&Resume" button
      // was added.
      return OverwriteAnswer::ChangeName;
  }
}

NameFieldsDlg::NameFieldsDlg(const QString& title, const QString& fixedLabel, const QString& fixed,
                             const QString& editLabel, const QString& preset, const QString& okText,
                             QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  auto* shown = new QLineEdit(fixed);
  shown->setReadOnly(true);
  edit_ = new QLineEdit(preset);
  auto* form = new QFormLayout;
  form->addRow(fixedLabel, shown);
  form->addRow(editLabel, edit_);
  auto* box = new QDialogButtonBox;
  box->addButton(okText, QDialogButtonBox::AcceptRole)->setDefault(true);
  box->addButton("&Cancel", QDialogButtonBox::RejectRole);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(box);
  setMinimumWidth(420);
  // Focus plus a full selection means the first keystroke replaces the preset text.
  edit_->setFocus();
  edit_->selectAll();
}

QString NameFieldsDlg::newName() const { return edit_->text(); }

CNameChangeDlg::CNameChangeDlg(const QString& copying, const QString& to, QWidget* parent)
    : NameFieldsDlg("Name Conversion", "Copying:", copying, "To:", to, "&Ok", parent) {}

CRenameDlg::CRenameDlg(const QString& oldName, QWidget* parent)
    : NameFieldsDlg("Rename File/Folder", "Old Name:", oldName, "New Name:", oldName, "&Rename",
                    parent) {}

CMkdirDlg::CMkdirDlg(const QString& currentFolder, QWidget* parent)
    : NameFieldsDlg("Create new folder", "Current folder:", currentFolder, "New folder:", "",
                    "&Create", parent) {}

CGetDlg::CGetDlg(const QStringList& folders, const QString& preselect, QWidget* parent)
    : ChoiceDlg("Download  selected files into Local Drive",
                "Target (Local Drive Path):", "&Download", folders, preselect, parent) {}

CPutDlg::CPutDlg(const QStringList& hosts, const QString& preselect, QWidget* parent)
    : ChoiceDlg("Upload selected files to a Remote Host", "Target (Remote Host Name):", "&Upload",
                hosts, preselect, parent) {}

}  // namespace trelvo::ui
