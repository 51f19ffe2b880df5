// The two login dialogs of the connection manager: the password for a saved
// connection, and the retry after a refused login.
#pragma once

#include <QDialog>

#include "model/prompts.h"

class QLineEdit;

namespace trelvo::ui {

// "Password For Connecting to Remote Host".
class CPasswordDlg : public QDialog {
  Q_OBJECT
 public:
  CPasswordDlg(const QString& host, QWidget* parent = nullptr);
  QString password() const;
  QLineEdit* passwordEdit() const { return password_; }

 private:
  QLineEdit* password_;
};

// "Connecting to Remote Host": user name, password and account, prefilled;
// "&Connect" and "&Cancel".
class CCliPasswordDlg : public QDialog {
  Q_OBJECT
 public:
  CCliPasswordDlg(const LoginFields& data, QWidget* parent = nullptr);
  LoginFields values() const;

 private:
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* account_;
};

}  // namespace trelvo::ui
