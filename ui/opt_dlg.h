// "Confirmations": the four confirm-before settings.
#pragma once

#include <QDialog>

class QCheckBox;

namespace trelvo::ui {

class COptDlg : public QDialog {
  Q_OBJECT
 public:
  explicit COptDlg(QWidget* parent = nullptr);
  // These return the dialog's own boxes, which the layouts parent to it; they live only as long as
  // the dialog.
  QCheckBox* copyBox() const { return copy_; }
  QCheckBox* overwriteBox() const { return overwrite_; }
  QCheckBox* deleteBox() const { return delete_; }
  QCheckBox* printBox() const { return print_; }

 private:
  // Copies the four boxes into the settings, then accepts.
  void onSet();

  QCheckBox* copy_;
  QCheckBox* overwrite_;
  QCheckBox* delete_;
  QCheckBox* print_;
};

}  // namespace trelvo::ui
