/*
 * Turns the cores' prompt requests into modal Qt dialogs. Each method builds a dialog parented to
 * the current parent widget and runs exec(). A rejected dialog becomes false, nullopt or a
 * refusal; an accepted one has its values copied out. Message boxes map the icon and button enums
 * onto QMessageBox. Status text and view refreshes go to the hooks, and pumpMessages also drives
 * the message pump when one was given.
 */
#include "ui/qt_prompts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ui/certificate_dlg.h"
#include "ui/choice_dlgs.h"
#include "ui/connect_dlg.h"
#include "ui/folder_dlgs.h"
#include "ui/message_pump.h"
#include "ui/password_dlgs.h"
#include "ui/text.h"

namespace trelvo::ui {

namespace {

// Icon::None, and any value the switch does not list, falls through to NoIcon.
QMessageBox::Icon ToQt(Icon icon) {
  switch (icon) {
    case Icon::Stop:
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::Exclamation:
      return QMessageBox::Warning;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QStringList Names(const std::vector<std::string>& names) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& n : names) out << Q(n);
  return out;
}

// An index out of range, such as -1 for no preselection or 5 with three names, yields an empty
// string instead of reading past the vector.
QString Preselected(const std::vector<std::string>& names, int index) {
  return index >= 0 && index < static_cast<int>(names.size())
             ? Q(names[static_cast<std::size_t>(index)])
             : QString();
}

}  // namespace

Answer QtPrompts::messageBox(std::string_view text, std::string_view caption, Icon icon,
                             Buttons buttons) {
  QMessageBox box(ToQt(icon), Q(caption), Q(text), QMessageBox::NoButton, parent_);
  // Texts carry names from servers (folders, certificates): never markup.
  box.setTextFormat(Qt::PlainText);
  // Application modal blocks input to every window of the program, not just the parent, while the
  // box is open.
  box.setWindowModality(Qt::ApplicationModal);
  switch (buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case Buttons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case Buttons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      break;
  }
  // Cancel has no case here; it falls to the default and is answered below, the same way as
  // closing the box.
  switch (box.exec()) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Retry:
      return Answer::Retry;
    default:
      break;
  }
  // A box closed from its title bar answers as its "no" button would.
  return buttons == Buttons::Ok      ? Answer::Ok
         : buttons == Buttons::YesNo ? Answer::No
                                     : Answer::Cancel;
}

void QtPrompts::setStatusText(std::string_view text) {
  if (statusSink_) statusSink_(text);
}

void QtPrompts::updateAllViews(int hint) {
  if (updateSink_) updateSink_(hint);
}

// Qt's pending events run first, then one pass of the layer's pump, so both loops advance during
// long work.
void QtPrompts::pumpMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (pump_) pump_->pumpOnce();
}

std::optional<std::string> QtPrompts::passwordDialog(std::string_view host) {
  CPasswordDlg dlg(Q(host), parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return S(dlg.password());
}

// The second argument is ignored: the same dialog serves first and repeated attempts, and the
// fields are overwritten only on Connect.
bool QtPrompts::loginDialog(LoginFields& fields, bool) {
  CCliPasswordDlg dlg(fields, parent_);
  if (dlg.exec() != QDialog::Accepted) return false;
  fields = dlg.values();
  return true;
}

bool QtPrompts::connectDialog(ConnectParameters& out) {
  // A preset answers exactly one call; it is moved out and cleared, so the next call shows the
  // dialog.
  if (preset_) {
    out = std::move(*preset_);
    preset_.reset();
    return true;
  }
  CConnectDlg dlg(parent_);
  dlg.setProfileHooks(profileAdded_, profileRemoved_);
  if (dlg.exec() != QDialog::Accepted) return false;
  out = dlg.parameters();
  return true;
}

vossik::CertificateChoice QtPrompts::certificateDialog(const vossik::CertificateQuestion& q) {
  CCertificateDlg dlg(q, parent_);
  dlg.setWindowModality(Qt::ApplicationModal);
  // Cancelling or closing the dialog refuses the certificate.
  if (dlg.exec() != QDialog::Accepted) return vossik::CertificateChoice::kRefuse;
  return dlg.choice();
}

void QtPrompts::certificateChanged(const vossik::CertificateQuestion& q,
                                   const std::string& acceptedBefore, const std::string& store) {
  messageBox(ChangedCertificateWarning(q, acceptedBefore, store), kAppTitle, Icon::Exclamation,
             Buttons::Ok);
}

std::optional<std::string> QtPrompts::changeFolderDialog(std::string_view currentFolder) {
  CChdirDlg dlg(Q(currentFolder), parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return S(dlg.target());
}

std::optional<PartitionChoice> QtPrompts::changePartitionDialog() {
  CIbmVmDlg dlg(parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return PartitionChoice{S(dlg.target()), S(dlg.account())};
}

std::optional<int> QtPrompts::driveDialog(const std::vector<std::string>& names, int preselected) {
  CDriveDlg dlg(Names(names), Preselected(names, preselected), parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  // The dialog's chosen index is returned as it comes, without being checked here against names.
  return dlg.chosen();
}

std::optional<int> QtPrompts::disconnectDialog(const std::vector<std::string>& names,
                                               int preselected) {
  CDisconnectDlg dlg(Names(names), Preselected(names, preselected), parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.chosen();
}

}  // namespace trelvo::ui
