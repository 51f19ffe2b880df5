// "Capture control port traffic to Disk File": the name of the file the
// engine writes the control connection's dialogue to.
#pragma once

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace trelvo::ui {

class CCaptureDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CCaptureDlg(QWidget* parent = nullptr);
  QString fileName() const;
  QLineEdit* fileEdit() const { return file_; }
  QToolButton* browseButton() const { return browse_; }

 private:
  void browse();

  QLineEdit* file_;
  QToolButton* browse_;
};

}  // namespace trelvo::ui
