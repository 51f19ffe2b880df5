/*
 * Answers the transfer cores' prompts with modal Qt dialogs parented on the widget given to
 * setParentWidget, and forwards status text, gauge percent and repaints to the status bar. Each
 * dialog is built on the stack and run through exec(). The name dialogs return std::nullopt unless
 * the dialog was accepted, and the choice dialogs return the index the dialog reports. The status
 * calls do nothing while no bar is set or the bar is gone.
 */
#include "ui/qt_transfer_prompts.h"

#include "ui/text.h"
#include "ui/transfer_dlgs.h"

namespace trelvo::ui {

namespace {

QStringList Items(const ChoiceDialogData& data) {
  QStringList out;
  for (const std::string& item : data.items) out << Q(item);
  return out;
}

// Only an index inside the list names a preselected entry: with two items, a selected value of 2
// or -1 gives an empty string, so no entry is preselected.
QString Preselected(const ChoiceDialogData& data) {
  const auto at = static_cast<std::size_t>(data.selected);
  return data.selected >= 0 && at < data.items.size() ? Q(data.items[at]) : QString();
}

}  // namespace

// Returns whatever answer the dialog recorded, without checking the result of exec().
ConfirmAnswer QtTransferPrompts::confirmDialog(std::string_view text) {
  CConfirmDlg dlg(Q(text), parent_);
  dlg.exec();
  return dlg.confirmAnswer();
}

OverwriteAnswer QtTransferPrompts::overwriteDialog(std::string_view text, bool offerResume) {
  COverwriteDlg dlg(Q(text), offerResume, parent_);
  dlg.exec();
  return dlg.overwriteAnswer();
}

std::optional<std::string> QtTransferPrompts::nameConversionDialog(std::string_view copying,
                                                                   std::string_view to) {
  CNameChangeDlg dlg(Q(copying), Q(to), parent_);
  // Cancel or close gives std::nullopt, never an empty name.
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return S(dlg.newName());
}

std::optional<std::string> QtTransferPrompts::renameDialog(std::string_view oldName) {
  CRenameDlg dlg(Q(oldName), parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return S(dlg.newName());
}

std::optional<std::string> QtTransferPrompts::mkdirDialog(std::string_view currentFolder) {
  CMkdirDlg dlg(Q(currentFolder), parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return S(dlg.newName());
}

std::optional<int> QtTransferPrompts::getDialog(const ChoiceDialogData& data) {
  CGetDlg dlg(Items(data), Preselected(data), parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.chosen();
}

// Upload uses the same item list and preselection rules as the download dialog, through CPutDlg.
std::optional<int> QtTransferPrompts::putDialog(const ChoiceDialogData& data) {
  CPutDlg dlg(Items(data), Preselected(data), parent_);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.chosen();
}

void QtTransferPrompts::setPaneText(int pane, std::string_view text) {
  if (bar_) bar_->setPaneText(pane, Q(text));
}

void QtTransferPrompts::setGaugePercent(int percent) {
  if (bar_) bar_->gauge()->setPercent(percent);
}

void QtTransferPrompts::setProgressText(std::string_view text) {
  if (bar_) bar_->setProgressText(Q(text));
}

void QtTransferPrompts::repaintStatusNow() {
  // The loops run inside the engine's calls: paint now, not at the next
  // turn of the event loop.
  if (bar_) bar_->repaint();
}

}  // namespace trelvo::ui
