/*
 * Does the frame's side of command-line mode for the CommandLineSwitch it owns, which is given
 * this object as its frame. toggle passes the request to the switch. The overrides swap the
 * central stacked widget between the command-line window and the explorer, change the menu and
 * bars, and keep the beep flag.
 */
#include "ui/com_line_mode.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QToolBar>

#include "ui/cli_connect_dlg.h"
#include "ui/com_line_frame.h"
#include "ui/com_line_view.h"
#include "ui/gauge_status_bar.h"
#include "ui/main_frame.h"
#include "ui/splitter_frame.h"
#include "ui/text.h"

namespace trelvo::ui {

ComLineMode::ComLineMode(CMainFrame& frame, CMainDoc& doc, QStackedWidget* central)
    : frame_(frame), central_(central), switch_(doc, *this) {}

void ComLineMode::toggle() {
  switch_.Toggle();
  // Focus goes to the input only when the switch reports command-line mode is active and the
  // window already exists.
  if (switch_.active() && window_) window_->view()->focusInput();
}

bool ComLineMode::toolbarVisible() const { return frame_.toolBar()->isVisible(); }

void ComLineMode::showCommandLine(bool hideToolbar) {
  // The window is made on first use and added to the stack once; later calls only bring it to the
  // front.
  if (!window_) {
    window_ = new CComLineFrame(central_);
    central_->addWidget(window_);
  }
  central_->setCurrentWidget(window_);
  frame_.useMenu902(true);
  frame_.gaugeStatusBar()->hide();
  if (hideToolbar) frame_.toolBar()->hide();
}

void ComLineMode::showExplorer(bool statusBar, bool toolbar) {
  frame_.useMenu902(false);
  frame_.showTransferType();
  if (statusBar) frame_.gaugeStatusBar()->show();
  if (toolbar) frame_.toolBar()->show();
  central_->setCurrentWidget(frame_.explorer());
}

std::optional<int> ComLineMode::cliConnectDialog(const std::vector<std::string>& names,
                                                 int preselected) {
  QStringList hosts;
  for (const std::string& n : names) hosts << Q(n);
  // An out-of-range preselection passes an empty text, so the dialog falls back to the first host.
  const bool inList = preselected >= 0 && preselected < hosts.size();
  CCliConnectDlg dlg(hosts, inList ? hosts[preselected] : QString(), &frame_);
  // The entry itself, not the first of its name.
  if (inList) dlg.list()->setCurrentIndex(preselected);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.chosen();
}

}  // namespace trelvo::ui
