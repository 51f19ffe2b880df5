// The dialogs of the transfers and file operations: the per-file question
// (CConfirmDlg), the overwrite question (COverwriteDlg), "Name Conversion"
// (CNameChangeDlg), "Rename File/Folder" (CRenameDlg), "Create new folder"
// (CMkdirDlg) and the targets of the Download and Upload commands (CGetDlg,
// CPutDlg). Each only shows its data and hands back the answer; what the
// answers do is in transfer/.
#pragma once

#include <QDialog>
#include <QStringList>

#include "transfer/transfer_prompts.h"
#include "ui/choice_dlgs.h"

class QLineEdit;

namespace trelvo::ui {

// A question with four buttons and the question icon; the answer is the
// index of the button pressed, `escapeAnswer` when the dialog is closed.
class QuestionDlg : public QDialog {
  Q_OBJECT
 public:
  int answer() const { return answer_; }

 protected:
  QuestionDlg(const QString& text, const QStringList& buttons, int escapeAnswer, QWidget* parent);

 private:
  int answer_;
};

// "&Yes", "Yes to &all", "&No", "&Cancel".
class CConfirmDlg : public QuestionDlg {
  Q_OBJECT
 public:
  explicit CConfirmDlg(const QString& text, QWidget* parent = nullptr);
  ConfirmAnswer confirmAnswer() const;
};

// "&Yes", "Yes to &all", "&No", "&Change name".
class COverwriteDlg : public QuestionDlg {
  Q_OBJECT
 public:
  // `offerResume` adds "&Resume" after the others.
  COverwriteDlg(const QString& text, bool offerResume, QWidget* parent = nullptr);
  OverwriteAnswer overwriteAnswer() const;
};

// Two fields: a read-only one and an editable one, with an OK and a Cancel
// button of their own names.
class NameFieldsDlg : public QDialog {
  Q_OBJECT
 public:
  QString newName() const;
  QLineEdit* newNameEdit() const { return edit_; }

 protected:
  NameFieldsDlg(const QString& title, const QString& fixedLabel, const QString& fixed,
                const QString& editLabel, const QString& preset, const QString& okText,
                QWidget* parent);

 private:
  QLineEdit* edit_;
};

// "Name Conversion": "Copying:" and "To:", "&Ok" and "&Cancel".
class CNameChangeDlg : public NameFieldsDlg {
  Q_OBJECT
 public:
  CNameChangeDlg(const QString& copying, const QString& to, QWidget* parent = nullptr);
};

// "Rename File/Folder": "Old Name:" and "New Name:", "&Rename" and "&Cancel".
class CRenameDlg : public NameFieldsDlg {
  Q_OBJECT
 public:
  explicit CRenameDlg(const QString& oldName, QWidget* parent = nullptr);
};

// "Create new folder": "Current folder:" and "New folder:", "&Create" and "&Cancel".
class CMkdirDlg : public NameFieldsDlg {
  Q_OBJECT
 public:
  explicit CMkdirDlg(const QString& currentFolder, QWidget* parent = nullptr);
};

// "Download  selected files into Local Drive": the local drives' folders.
class CGetDlg : public ChoiceDlg {
  Q_OBJECT
 public:
  CGetDlg(const QStringList& folders, const QString& preselect, QWidget* parent = nullptr);
};

// "Upload selected files to a Remote Host": the hosts of both trees.
class CPutDlg : public ChoiceDlg {
  Q_OBJECT
 public:
  CPutDlg(const QStringList& hosts, const QString& preselect, QWidget* parent = nullptr);
};

}  // namespace trelvo::ui
