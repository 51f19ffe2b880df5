/*
 * Builds the Connect To Host and Socks Firewall dialogs from Qt widgets, while their rules live in
 * the plain ConnectDialog and FirewallDialog structures. Each user action in CConnectDlg follows
 * one order: fromWidgets copies every field into dlg_, a profile-dialog function changes dlg_, and
 * toWidgets writes all of dlg_ back, including the name list and the enabled states. focusField
 * then moves focus to any field the operation named. The filling_ flag marks those write-backs, so
 * the firewall Use box does not react to its own setChecked. CFirewallDlg reads its record once
 * when built and writes it only on Save.
 */
#include "ui/connect_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/text.h"

namespace trelvo::ui {

CConnectDlg::CConnectDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Connect To Host");
  name_ = new QComboBox;
  name_->setEditable(true);
  // NoInsert keeps typed names out of the list. The list is rebuilt from dlg_.connectionNames in
  // toWidgets, so only the profile logic adds names.
  name_->setInsertPolicy(QComboBox::NoInsert);
  name_->lineEdit()->setAccessibleName("Connection Name");
  host_ = new QLineEdit;
  port_ = new QLineEdit;
  hostType_ = new QComboBox;
  tls_ = new QComboBox;
  // Items are added in kTlsModeChoices order because an item index is cast straight to TlsMode in
  // fromWidgets and in the tls_ handler.
  for (std::string_view choice : kTlsModeChoices) tls_->addItem(Q(choice));
  login_ = new QLineEdit;
  password_ = new QLineEdit;
  password_->setEchoMode(QLineEdit::Password);
  account_ = new QLineEdit;
  folder_ = new QLineEdit;
  savePassword_ = new QCheckBox("Save Pass&word");
  useMlsd_ = new QCheckBox("Use &MLSD when offered");

  auto* form = new QFormLayout;
  form->addRow("Connection &Name:", name_);
  form->addRow("&Host Name:", host_);
  form->addRow("&Port:", port_);
  form->addRow("Securit&y:", tls_);
  form->addRow("Host &Type:", hostType_);
  form->addRow("&Login Name:", login_);
  form->addRow("Pass&word:", password_);
  form->addRow("Acc&ount:", account_);
  form->addRow("&Remote Folder:", folder_);
  // An empty label places the check box in the field column, under the edits.
  form->addRow(QString(), savePassword_);
  form->addRow(QString(), useMlsd_);

  auto* firewall = new QGroupBox("Firewall");
  use_ = new QCheckBox("&Use");
  mode_ = new QComboBox;
  // The position of these two items is what fromWidgets stores as firewallModeIndex and what
  // SelectFirewallMode receives.
  mode_->addItems({"Passive", "Socks ver.5"});
  mode_->setAccessibleName("Firewall Mode");
  server_ = new QPushButton("Server ...");
  auto* fw = new QHBoxLayout(firewall);
  fw->addWidget(use_);
  fw->addWidget(mode_, 1);
  fw->addWidget(server_);

  capture_ = new QCheckBox("C&apture Control Port Traffic to Disk File:");
  captureFile_ = new QLineEdit;
  captureFile_->setAccessibleName("Capture File");

  save_ = new QPushButton("&Save");
  delete_ = new QPushButton("&Delete");
  import_ = new QPushButton("Import Sites...");
  connect_ = new QPushButton("Co&nnect");
  // Connect is the default button, so Enter in any line edit runs onConnect.
  connect_->setDefault(true);
  cancel_ = new QPushButton("&Cancel");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(connect_);
  buttons->addWidget(cancel_);
  buttons->addSpacing(12);
  buttons->addWidget(save_);
  buttons->addWidget(delete_);
  buttons->addWidget(import_);
  buttons->addStretch(1);

  auto* left = new QVBoxLayout;
  left->addLayout(form);
  left->addWidget(firewall);
  left->addWidget(capture_);
  left->addWidget(captureFile_);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addLayout(buttons);

  // dlg_ is filled before the first toWidgets, so the first display shows whatever
  // InitConnectDialog put there, including the name and host type lists.
  InitConnectDialog(dlg_);
  toWidgets();

  // activated fires only on a user choice, not on the setCurrentIndex calls inside toWidgets, so
  // choosing a name cannot loop back here.
  connect(name_, qOverload<int>(&QComboBox::activated), this, &CConnectDlg::onNameChosen);
  connect(use_, &QCheckBox::toggled, this, [this](bool on) {
    // toggled also fires from setChecked inside toWidgets. filling_ stops that echo from running
    // SetFirewallUse again on half-written widgets.
    if (filling_) return;
    fromWidgets();
    SetFirewallUse(dlg_, on);
    toWidgets();
  });
  // Uses activated, so toWidgets setting the index cannot re-enter here and no filling_ check is
  // needed.
  connect(mode_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    fromWidgets();
    SelectFirewallMode(dlg_, index);
    toWidgets();
  });
  connect(tls_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    // The port rule compares with the mode chosen before, which the list
    // no longer shows.
    const TlsMode before = dlg_.tlsMode;
    fromWidgets();
    dlg_.tlsMode = before;
    SelectTlsMode(dlg_, static_cast<TlsMode>(index));
    toWidgets();
  });
  connect(server_, &QPushButton::clicked, this, &CConnectDlg::onServer);
  connect(save_, &QPushButton::clicked, this, &CConnectDlg::onSave);
  connect(delete_, &QPushButton::clicked, this, &CConnectDlg::onDelete);
  connect(import_, &QPushButton::clicked, this, &CConnectDlg::onImport);
  connect(connect_, &QPushButton::clicked, this, &CConnectDlg::onConnect);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Both callbacks are stored in dlg_, where the profile operations that receive dlg_ can reach
// them; nothing in this class calls them.
void CConnectDlg::setProfileHooks(std::function<void(const std::string&)> added,
                                  std::function<void(const std::string&)> removed) {
  dlg_.onProfileAdded = std::move(added);
  dlg_.onProfileRemoved = std::move(removed);
}

// Copies every widget into dlg_ without checks. The port stays text, and combo indexes go in as
// they are, including -1 when nothing is selected.
void CConnectDlg::fromWidgets() {
  dlg_.connectionName = S(name_->currentText());
  dlg_.hostName = S(host_->text());
  dlg_.port = S(port_->text());
  dlg_.hostTypeIndex = hostType_->currentIndex();
  dlg_.tlsMode = static_cast<TlsMode>(tls_->currentIndex());
  dlg_.login = S(login_->text());
  dlg_.password = S(password_->text());
  dlg_.account = S(account_->text());
  dlg_.folder = S(folder_->text());
  dlg_.savePassword = savePassword_->isChecked();
  dlg_.useMlsd = useMlsd_->isChecked();
  dlg_.firewallUse = use_->isChecked();
  dlg_.firewallModeIndex = mode_->currentIndex();
  dlg_.capture = capture_->isChecked();
  dlg_.captureFile = S(captureFile_->text());
}

// Rewrites every widget from dlg_. The name list is cleared and refilled on each call so that
// saves, deletes and imports show at once. findText gives -1 for a name not in the list, which
// clears the selection, and setEditText still shows that name.
void CConnectDlg::toWidgets() {
  filling_ = true;
  name_->clear();
  for (const std::string& n : dlg_.connectionNames) name_->addItem(Q(n));
  int at = name_->findText(Q(dlg_.connectionName), Qt::MatchExactly);
  name_->setCurrentIndex(at);
  name_->setEditText(Q(dlg_.connectionName));
  // The host type list is rebuilt only when its count differs from dlg_.hostTypes, which avoids a
  // rebuild on every call.
  if (hostType_->count() != static_cast<int>(dlg_.hostTypes.size())) {
    hostType_->clear();
    for (const std::string& t : dlg_.hostTypes) hostType_->addItem(Q(t));
  }
  hostType_->setCurrentIndex(dlg_.hostTypeIndex);
  tls_->setCurrentIndex(static_cast<int>(dlg_.tlsMode));
  host_->setText(Q(dlg_.hostName));
  port_->setText(Q(dlg_.port));
  login_->setText(Q(dlg_.login));
  password_->setText(Q(dlg_.password));
  account_->setText(Q(dlg_.account));
  folder_->setText(Q(dlg_.folder));
  savePassword_->setChecked(dlg_.savePassword);
  useMlsd_->setChecked(dlg_.useMlsd);
  use_->setChecked(dlg_.firewallUse);
  mode_->setCurrentIndex(dlg_.firewallModeIndex);
  // The enabled states come from dlg_ as the firewall operations left them; the widgets do not
  // work them out.
  mode_->setEnabled(dlg_.modeListEnabled);
  server_->setEnabled(dlg_.serverButtonEnabled);
  capture_->setChecked(dlg_.capture);
  captureFile_->setText(Q(dlg_.captureFile));
  filling_ = false;
}

// Moves focus to the field that the last operation named in dlg_.focus, then resets it to None so
// a later call without a new request does nothing.
void CConnectDlg::focusField() {
  switch (dlg_.focus) {
    case ConnectField::ConnectionName:
      name_->setFocus();
      break;
    case ConnectField::HostName:
      host_->setFocus();
      break;
    case ConnectField::Port:
      port_->setFocus();
      break;
    case ConnectField::CaptureFile:
      captureFile_->setFocus();
      break;
    case ConnectField::None:
      break;
  }
  dlg_.focus = ConnectField::None;
}

void CConnectDlg::onNameChosen(int index) {
  // A negative index means no item, and the call is ignored.
  if (index < 0) return;
  fromWidgets();
  // fromWidgets runs first, so ShowProfile sees the current edits together with the text of the
  // item chosen.
  ShowProfile(dlg_, S(name_->itemText(index)));
  toWidgets();
}

void CConnectDlg::onSave() {
  fromWidgets();
  // Cleared before each Save-button save, so a value left from an earlier operation cannot carry
  // into SaveProfile.
  dlg_.savingFromOk = false;
  SaveProfile(dlg_);
  toWidgets();
  // After a failed save dlg_.focus can name a field, and focus goes there once the widgets are
  // refreshed.
  focusField();
}

void CConnectDlg::onDelete() {
  fromWidgets();
  DeleteProfile(dlg_);
  toWidgets();
}

void CConnectDlg::onImport() {
  // Where the other client keeps its site manager file on this system.
  const QString path =
      QFileDialog::getOpenFileName(this, "Import Sites", QDir::homePath() + "/.config/filezilla/",
                                   "Site manager files (sitemanager.xml *.xml);;All files (*)");
  // An empty path means the file dialog was cancelled, and dlg_ is left untouched.
  if (path.isEmpty()) return;
  fromWidgets();
  ImportSitesFromFile(dlg_, S(path));
  toWidgets();
}

void CConnectDlg::onConnect() {
  fromWidgets();
  // ConnectDialogOk fills parameters_ and says whether the dialog may close. toWidgets runs in
  // both cases, so any change made to dlg_ shows before accept, or before focus moves to the field
  // it named.
  bool ok = ConnectDialogOk(dlg_, parameters_);
  toWidgets();
  if (ok) {
    accept();
    return;
  }
  focusField();
}

void CConnectDlg::onServer() {
  // Modal and on the stack. When its record could not be read, its constructor has already shown
  // the message, so it is not opened.
  CFirewallDlg firewall(this);
  if (firewall.loaded()) firewall.exec();
}

// Builds the form first, then reads the stored record through InitFirewallDialog. The fields are
// filled from d whether or not the read succeeded.
CFirewallDlg::CFirewallDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Socks Firewall Information");
  host_ = new QLineEdit;
  login_ = new QLineEdit;
  password_ = new QLineEdit;
  password_->setEchoMode(QLineEdit::Password);
  port_ = new QLineEdit;
  savePassword_ = new QCheckBox("Save Pass&word");
  auto* form = new QFormLayout;
  form->addRow("&Host Name:", host_);
  form->addRow("&Login Name:", login_);
  form->addRow("Pass&word:", password_);
  form->addRow("&Port:", port_);
  form->addRow(QString(), savePassword_);
  auto* save = new QPushButton("&Save");
  // Save is the default button, so Enter in a field saves.
  save->setDefault(true);
  auto* cancel = new QPushButton("&Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &CFirewallDlg::onSave);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  FirewallDialog d;
  loaded_ = InitFirewallDialog(d);
  host_->setText(Q(d.host));
  login_->setText(Q(d.login));
  password_->setText(Q(d.password));
  port_->setText(Q(d.port));
  savePassword_->setChecked(d.savePassword);
}

// A fresh record is built from the fields on every save. If SaveFirewallDialog fails, the dialog
// stays open with focus on the port field.
void CFirewallDlg::onSave() {
  FirewallDialog d;
  d.host = S(host_->text());
  d.login = S(login_->text());
  d.password = S(password_->text());
  d.port = S(port_->text());
  d.savePassword = savePassword_->isChecked();
  if (!SaveFirewallDialog(d)) {
    port_->setFocus();
    return;
  }
  accept();
}

}  // namespace trelvo::ui
