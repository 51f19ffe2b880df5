// "Change working folder" (a new path for a drive or host) and "Change
// Partition" (an IBM VM minidisk and its account).
#pragma once

#include <QDialog>

class QLineEdit;

namespace trelvo::ui {

class CChdirDlg : public QDialog {
  Q_OBJECT
 public:
  CChdirDlg(const QString& currentFolder, QWidget* parent = nullptr);
  QString target() const;
  QLineEdit* targetEdit() const { return target_; }

 private:
  QLineEdit* target_;
};

class CIbmVmDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CIbmVmDlg(QWidget* parent = nullptr);
  QString target() const;
  QString account() const;

 private:
  QLineEdit* target_;
  QLineEdit* account_;
};

}  // namespace trelvo::ui
