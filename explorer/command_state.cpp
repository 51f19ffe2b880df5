/*
 * Sets each menu and toolbar command's state from a CommandContext, and builds the main window's
 * titles. GetCommandState switches on the command id: most commands are enabled only while not
 * busy, some also carry a check mark, and ids it does not list are marked not present.
 * InertToolbarId and RealToolbarId swap toolbar ids through kInertIds between the real ones and
 * the inert ones of the busy toolbar.
 */
#include "explorer/command_state.h"

#include "model/prompts.h"

namespace trelvo {

namespace {

// Pairs a command id with the id its button takes on the busy toolbar.
struct InertPair {
  int real;
  int inert;
};
// The busy toolbar's ids: no handler serves the inert ones.
constexpr InertPair kInertIds[] = {
    {kCmdConnect, 2117}, {kCmdDisconnect, 2118}, {kCmdDownload, 2121},     {kCmdUpload, 2122},
    {kCmdRename, 16},    {kCmdDelete, 17},       {kCmdCreateFolder, 2120}, {kCmdAscii, 2123},
    {kCmdBinary, 2124},  {kCmdOneTree, 20},      {kCmdTwoTrees, 21},       {kCmdOptions, 2125},
    {kCmdPrint, 18},
};

// Only 101 (kTypeBinary) reads Binary; 100 and any other value read ASCII.
const char* TypeName(int transferType) { return transferType == 101 ? "Binary" : "ASCII"; }

}  // namespace

CommandState GetCommandState(int id, const CommandContext& c) {
  CommandState state;
  const bool free = !c.busy;
  const bool anySelected = c.selectedUpper > 0 || c.selectedLower > 0;
  switch (id) {
    case kCmdDisconnect:
      state.present = c.remoteHostExists;
      state.enabled = free;
      break;
    // Enabled only while busy and before an abort was asked for, so a second request is not
    // offered; the toolbar's abort button is always enabled.
    case kCmdAbortMenu:
      state.enabled = c.busy && !c.abortRequested;
      break;
    case kCmdAbortButton:
      state.enabled = true;
      break;
    case kCmdView:
      state.enabled = free && (c.selectedUpper == 1 || c.selectedLower == 1);
      break;
    // Download needs a selection in either tree or folderLine 1; Upload below needs the same with
    // folderLine 2.
    case kCmdDownload:
      state.enabled = free && (anySelected || c.folderLine == 1);
      break;
    case kCmdUpload:
      state.enabled = free && (anySelected || c.folderLine == 2);
      break;
    case kCmdPrint:
      state.enabled = free && anySelected;
      break;
    case kCmdTransferQueue:
      state.enabled = true;
      state.checked = c.queueShown;
      break;
    case kCmdQueueWorkers:
      state.enabled = true;
      break;
    case kCmdRename:
      // Rename allows at most one selected entry in each tree; none selected in both trees passes
      // too.
      state.enabled = free && c.selectedUpper <= 1 && c.selectedLower <= 1;
      break;
    // Each type command is enabled only while the other type is current, and checked while its own
    // is; a transferType other than 100 or 101 disables and unchecks both.
    case kCmdAscii:
      state.enabled = free && c.transferType == 101;
      state.checked = c.transferType == 100;
      break;
    case kCmdBinary:
      state.enabled = free && c.transferType == 100;
      state.checked = c.transferType == 101;
      break;
    case kCmdToolbar:
      state.framework = true;
      state.enabled = true;
      state.checked = c.toolbarVisible;
      break;
    case kCmdStatusBar:
      state.enabled = free;
      state.checked = c.statusBarShown;
      break;
    case kCmdKeepTimes:
      state.enabled = free;
      state.checked = c.keepTimes;
      break;
    case kCmdOneTree:
      state.enabled = free && c.twoTreesShown;
      state.checked = !c.twoTreesShown;
      break;
    case kCmdTwoTrees:
      state.enabled = free && !c.twoTreesShown;
      state.checked = c.twoTreesShown;
      break;
    case kCmdViewer:
      state.enabled = free;
      state.checked = c.viewerShown;
      break;
    case kCmdTrace:
      state.enabled = free;
      state.checked = c.traceShown;
      break;
    case kCmdHelpIndex:
    case kCmdUsingHelp:
    case kCmdContextHelp:
    case kCmdContextHelpKey:
      state.framework = true;
      state.enabled = true;
      break;
    case kCmdConnect:
    case kCmdSelectAll:
    case kCmdDeselectAll:
    case kCmdInvertSelection:
    case kCmdDelete:
    case kCmdPrintSetup:
    case kCmdCreateFolder:
    case kCmdCapture:
    case kCmdExit:
    case kCmdConfirmations:
    case kCmdFont:
    case kCmdOptions:
    case kCmdCommandLine:
    case kCmdAbout:
      state.enabled = free;
      break;
    default:
      state.present = false;
      break;
  }
  return state;
}

int InertToolbarId(int id) {
  for (const InertPair& p : kInertIds)
    if (p.real == id) return p.inert;
  return id;
}

// Reverses InertToolbarId, except that Disconnect's inert id 2118 stays inert while no remote host
// exists; an id not in the table comes back unchanged.
int RealToolbarId(int inertId, bool remoteHostExists) {
  for (const InertPair& p : kInertIds) {
    if (p.inert != inertId) continue;
    if (p.real == kCmdDisconnect && !remoteHostExists) return inertId;
    return p.real;
  }
  return inertId;
}

// Example: Local with type 101 gives the app title followed by " - [Local - Binary]"; the node
// gives " - [Opening Remote Connection...]" with no type; a remote section shows its display name
// before its type.
std::string WindowTitle(SectionKind kind, std::string_view displayName, int transferType) {
  std::string title(kAppTitle);
  title += " - [";
  switch (kind) {
    case SectionKind::Local:
      title += "Local";
      break;
    case SectionKind::Node:
      title += "Opening Remote Connection...";
      break;
    case SectionKind::Remote:
      title += displayName;
      break;
  }
  if (kind != SectionKind::Node) {
    title += " - ";
    title += TypeName(transferType);
  }
  title += "]";
  return title;
}

// The same bracketed type name as WindowTitle, with no section in it.
std::string TransferTypeTitle(int transferType) {
  return std::string(kAppTitle) + " - [" + TypeName(transferType) + "]";
}

}  // namespace trelvo
