// The command table of the main frame as data: ids, which commands are
// enabled and checked in a given state, the inert toolbar ids of the busy
// toolbar, and the window title rule.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

enum CommandId : int {
  kCmdConnect = 32769,
  kCmdDisconnect = 32791,
  kCmdAbortMenu = 32819,
  kCmdAbortButton = 32821,
  kCmdSelectAll = 32839,
  kCmdDeselectAll = 32840,
  kCmdInvertSelection = 32841,
  kCmdView = 32846,
  kCmdDownload = 32806,
  kCmdUpload = 32807,
  kCmdRename = 3021,
  kCmdDelete = 32810,
  kCmdPrint = 109,
  kCmdPrintSetup = 57606,
  kCmdCreateFolder = 108,
  kCmdCapture = 22,
  kCmdExit = 32822,
  kCmdAscii = 32777,
  kCmdBinary = 32778,
  kCmdConfirmations = 32816,
  kCmdFont = 32811,
  kCmdToolbar = 59392,
  kCmdStatusBar = 32801,
  kCmdOptions = 32820,
  kCmdCommandLine = 32788,
  kCmdOneTree = 32813,
  kCmdTwoTrees = 32814,
  kCmdViewer = 32845,
  kCmdTrace = 32815,
  kCmdHelpIndex = 57666,
  kCmdUsingHelp = 57668,
  kCmdAbout = 57664,
  kCmdContextHelp = 32809,
  kCmdContextHelpKey = 57669,
  kCmdStartup = 105,
  kCmdKeepTimes = 32850,  // Options > Keep File Times
  // The transfer queue's pane (View) and its workers per server (Options).
  kCmdTransferQueue = 32901,
  kCmdQueueWorkers = 32902,
};

// The inputs of the enable and check rules.
struct CommandContext {
  bool busy = false;
  bool abortRequested = false;
  int transferType = 100;  // 100 ASCII, 101 Binary
  int selectedUpper = 0;   // files selected in the upper list
  int selectedLower = 0;
  bool remoteHostExists = false;  // some tree holds a remote host
  bool twoTreesShown = false;
  bool traceShown = false;
  bool viewerShown = false;
  bool statusBarShown = true;
  bool queueShown = false;
  // No file is selected and the active tree's current line is a folder
  // of a server (1) or a local one (2); 0 otherwise. Download (1) and
  // Upload (2) then copy that folder through the queue.
  int folderLine = 0;
  bool toolbarVisible = true;
  bool keepTimes = true;
};

struct CommandState {
  bool enabled = false;
  bool checked = false;
  bool present = true;     // the menu item exists (Disconnect only while a host exists)
  bool framework = false;  // the framework's own rule applies (enabled/checked not ruled here)
};

CommandState GetCommandState(int id, const CommandContext& context);

// The busy toolbar: the id a button gets while busy (its own id when it
// keeps it), and the real id an inert one goes back to. 2118 goes back to
// Disconnect only while a host exists.
int InertToolbarId(int id);
int RealToolbarId(int inertId, bool remoteHostExists);

enum class SectionKind { Local, Remote, Node };
// "Kalvenor FTP Client - [Local - ASCII]", "... - [host - Binary]",
// "... - [Opening Remote Connection...]".
std::string WindowTitle(SectionKind kind, std::string_view displayName, int transferType);
// After a transfer-type switch: "Kalvenor FTP Client - [ASCII]".
std::string TransferTypeTitle(int transferType);

}  // namespace trelvo
