// What the explorer core asks of the frame around it: the dialogs of the
// tree panes and connection commands (plain data in, answers out) and the
// frame's reactions (title, toolbar, focus, redraw). The Qt program
// implements both; tests script them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

struct PartitionChoice {
  std::string target;
  std::string account;
};

class ExplorerPrompts {
 public:
  virtual ~ExplorerPrompts() = default;
  // "Change working folder" (CChdirDlg) preset with `currentFolder`: the
  // "Change to (Path):" text, or nothing on Cancel.
  virtual std::optional<std::string> changeFolderDialog(std::string_view currentFolder) = 0;
  // "Change Partition" (CIbmVmDlg): target and account, or nothing on Cancel.
  virtual std::optional<PartitionChoice> changePartitionDialog() = 0;
  // A drop-down choice among `names` with `preselected` chosen (CDriveDlg
  // "Change working drive/system", CDisconnectDlg "Disconnect from Host"):
  // the chosen position, or nothing on Cancel.
  virtual std::optional<int> driveDialog(const std::vector<std::string>& names,
                                         int preselected) = 0;
  virtual std::optional<int> disconnectDialog(const std::vector<std::string>& names,
                                              int preselected) = 0;
};

// Frame reactions; every one may be left as the no-op it is here.
class FrameHooks {
 public:
  virtual ~FrameHooks() = default;
  virtual void setWindowTitle(std::string_view /*title*/) {}
  // Toolbar buttons to their inert ids (on) or back; the trees ignore input.
  virtual void setToolbarBusy(bool /*on*/) {}
  // The Disconnect menu item and button exist only while a host exists.
  virtual void setDisconnectAvailable(bool /*available*/) {}
  virtual void focusTree(int /*tree*/) {}
  virtual void focusList(int /*tree*/) {}
  // The default beep (a host kind whose items do nothing).
  virtual void beep() {}
  // The status bar's third pane: the statistics of the selected files.
  virtual void setStatisticsText(std::string_view /*text*/) {}
};

}  // namespace trelvo
