// "Connect To Host" and "Socks Firewall Information": views over the dialog
// logic of app/profile_dialogs.h. The widgets copy their state into the
// plain dialog structure, call the operation and show what comes back.
#pragma once

#include <QDialog>
#include <functional>

#include "profile/profile_dialogs.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace trelvo::ui {

class CConnectDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CConnectDlg(QWidget* parent = nullptr);

  void setProfileHooks(std::function<void(const std::string&)> added,
                       std::function<void(const std::string&)> removed);
  // Valid after the dialog closed with Connect.
  const ConnectParameters& parameters() const { return parameters_; }

  QComboBox* connectionNameBox() const { return name_; }
  QLineEdit* hostNameEdit() const { return host_; }
  QLineEdit* portEdit() const { return port_; }
  QComboBox* hostTypeBox() const { return hostType_; }
  QComboBox* tlsModeBox() const { return tls_; }
  QLineEdit* loginEdit() const { return login_; }
  QLineEdit* passwordEdit() const { return password_; }
  QPushButton* connectButton() const { return connect_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* importButton() const { return import_; }

 private:
  void fromWidgets();
  void toWidgets();
  void focusField();
  void onNameChosen(int index);
  void onSave();
  void onDelete();
  void onImport();
  void onConnect();
  void onServer();

  ConnectDialog dlg_;
  ConnectParameters parameters_;
  bool filling_ = false;

  QComboBox* name_;
  QLineEdit* host_;
  QLineEdit* port_;
  QComboBox* hostType_;
  QComboBox* tls_;
  QLineEdit* login_;
  QLineEdit* password_;
  QLineEdit* account_;
  QLineEdit* folder_;
  QCheckBox* savePassword_;
  QCheckBox* useMlsd_;
  QCheckBox* use_;
  QComboBox* mode_;
  QPushButton* server_;
  QPushButton* save_;
  QPushButton* delete_;
  QPushButton* import_;
  QCheckBox* capture_;
  QLineEdit* captureFile_;
  QPushButton* connect_;
  QPushButton* cancel_;
};

class CFirewallDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CFirewallDlg(QWidget* parent = nullptr);
  // False when record 0 could not be read (the message was shown).
  bool loaded() const { return loaded_; }

 private:
  void onSave();

  bool loaded_ = false;
  QLineEdit* host_;
  QLineEdit* login_;
  QLineEdit* password_;
  QLineEdit* port_;
  QCheckBox* savePassword_;
};

}  // namespace trelvo::ui
