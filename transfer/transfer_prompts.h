// The dialogs and the status bar of the transfers and file operations, as
// plain data in and answers out. The Qt program shows real dialogs and its
// gauge status bar; tests answer from a script.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

// CConfirmDlg: "&Yes", "Yes to &all", "&No", "&Cancel".
enum class ConfirmAnswer { Yes, YesToAll, No, Cancel };
// COverwriteDlg: "&Yes", "Yes to &all", "&No", "&Change name", and
// "&Resume" when a partial copy of the file can be continued.
enum class OverwriteAnswer { Yes, YesToAll, No, ChangeName, Resume };

struct OverwriteReply {
  OverwriteAnswer answer = OverwriteAnswer::Yes;
  std::string newName;  // ChangeName only
};

// CGetDlg / CPutDlg: a combo of choices, one preselected; the index chosen.
struct ChoiceDialogData {
  std::vector<std::string> items;
  int selected = 0;
  bool openList = false;  // drop the list down at once (two or more items)
};

class TransferPrompts {
 public:
  virtual ~TransferPrompts() = default;

  // CConfirmDlg with the question text.
  virtual ConfirmAnswer confirmDialog(std::string_view text) = 0;
  // The buttons of COverwriteDlg alone; AskOverwrite (transfer_dialogs.h)
  // runs the "&Change name" step through nameConversionDialog.
  // `offerResume` adds "&Resume".
  virtual OverwriteAnswer overwriteDialog(std::string_view text, bool offerResume) = 0;
  // CNameChangeDlg ("Name Conversion"): "Copying:" read-only, "To:" preset
  // and editable. The text of "To:" on "&Ok", nothing on "&Cancel".
  virtual std::optional<std::string> nameConversionDialog(std::string_view copying,
                                                          std::string_view to) = 0;
  // CRenameDlg ("Rename File/Folder"): the new name on "&Rename".
  virtual std::optional<std::string> renameDialog(std::string_view oldName) = 0;
  // CMkdirDlg ("Create new folder"): the new folder's name on "&Create".
  virtual std::optional<std::string> mkdirDialog(std::string_view currentFolder) = 0;
  // CGetDlg ("Download  selected files into Local Drive") and CPutDlg
  // ("Upload selected files to a Remote Host"): the index chosen.
  virtual std::optional<int> getDialog(const ChoiceDialogData& data) = 0;
  virtual std::optional<int> putDialog(const ChoiceDialogData& data) = 0;

  // The gauge status bar: pane 0 (messages), 1 (gauge), 2 (rate / summary).
  virtual void setPaneText(int pane, std::string_view text) = 0;
  // Stores the gauge's percentage and invalidates the gauge panes.
  virtual void setGaugePercent(int percent) = 0;
  // Repaints the status bar now, without waiting for the event loop.
  virtual void repaintStatusNow() = 0;
  // The progress line beside the panes: the file that moves, then what the
  // request did or what an Abort stopped.
  virtual void setProgressText(std::string_view text) = 0;
};

}  // namespace trelvo
