// The frame's side of the switch into and out of command-line mode: the
// command-line window beside the explorer in the central area, menu 902,
// the bars, the warning beep and the viewer's path.
#pragma once

#include "explorer/command_line_switch.h"

class QStackedWidget;

namespace trelvo {
class CMainDoc;
}

namespace trelvo::ui {

class CMainFrame;
class CComLineFrame;

class ComLineMode : public CommandLineFrame {
 public:
  ComLineMode(CMainFrame& frame, CMainDoc& doc, QStackedWidget* central);

  // Command Line (32788).
  void toggle();
  bool active() const { return switch_.active(); }
  // Made on first use; null before.
  CComLineFrame* window() const { return window_; }

  bool toolbarVisible() const override;
  bool warningBeep() const override { return beepOn_; }
  void setWarningBeep(bool on) override { beepOn_ = on; }
  void showCommandLine(bool hideToolbar) override;
  void showExplorer(bool statusBar, bool toolbar) override;
  std::optional<int> cliConnectDialog(const std::vector<std::string>& names,
                                      int preselected) override;

 private:
  CMainFrame& frame_;
  QStackedWidget* central_;
  CComLineFrame* window_ = nullptr;
  bool beepOn_ = true;
  CommandLineSwitch switch_;
};

}  // namespace trelvo::ui
