// The Command Line command (32788): the switch between the explorer and the
// command-line window, and what is kept while the command line is in front
// (the active tree and both trees' current sections, the toolbar, the
// warning beep, the path of the file viewer seam). The frame's share of the work is the
// CommandLineFrame interface: the Qt program implements it, tests script it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/fixed_text.h"
#include "model/program_state.h"

namespace trelvo {

class CMainDoc;

// The frame's status pane 0 and the command-line window's title.
inline constexpr std::string_view kCommandLineTitle = "Command Line";
inline constexpr std::string_view kExitCommandLineQuestion =
    "OK to exit command line mode,  connection(s) made from command line may be closed?";

class CommandLineFrame {
 public:
  virtual ~CommandLineFrame() = default;
  virtual bool toolbarVisible() const = 0;
  // The program's warning beep (FrameHooks::beep sounds only while it is on).
  virtual bool warningBeep() const = 0;
  virtual void setWarningBeep(bool on) = 0;
  // The command-line window in front (made on first use), with its title
  // and status pane 0 "Command Line", menu 902, the status bar hidden
  // (statusBarShown unchanged) and the toolbar too when `hideToolbar`.
  virtual void showCommandLine(bool hideToolbar) = 0;
  // The explorer window in front again, with menu 128 and the bars shown
  // as asked (the status bar without rescaling the rows). The bars come
  // back with the window, so the explorer is laid out once, at its size.
  virtual void showExplorer(bool statusBar, bool toolbar) = 0;
  // "Select one as a current working Host" (CCliConnectDlg) over `names`
  // with entry `preselected` chosen: the chosen entry's position (two hosts
  // may have the same name), or nothing on Cancel.
  virtual std::optional<int> cliConnectDialog(const std::vector<std::string>& names,
                                              int preselected) = 0;
};

// The main window's title while the command line is in front and no host
// has been chosen: the look of a maximized child window's title.
std::string CommandLineWindowTitle();
// CCliConnectDlg offers the host list of the Disconnect dialog
// (HostListNames); this is the entry it preselects: the active tree's
// current section when that is a host, else the one equal to its name, else
// the first.
int CliConnectPreselect(const std::vector<std::string>& names);

class CommandLineSwitch {
 public:
  CommandLineSwitch(CMainDoc& doc, CommandLineFrame& frame) : doc_(doc), frame_(frame) {}

  // commandLineMode: the command line is in front.
  bool active() const { return active_; }
  // Command Line (32788): enters, or leaves after the question when the
  // working section is connected.
  void Toggle();

 private:
  void enter();
  void leave();
  void chooseSection();
  void closeSessionOf(TreeSection& section);

  CMainDoc& doc_;
  CommandLineFrame& frame_;
  bool active_ = false;
  int savedActive_ = 0;
  // A tree's current section at the switch, found again on leaving: hosts
  // may have gone meanwhile and the later sections moved down.
  struct SavedSection {
    int index = 0;
    bool node = false;     // "Remote Connections"
    FtpHandle handle = 0;  // a host's session
  };
  SavedSection saveSection(int tree) const;
  int restoredSection(int tree, const SavedSection& saved) const;
  std::array<SavedSection, 2> savedCurrent_{};
  bool toolbarWasVisible_ = false;
  bool savedBeep_ = true;
  std::string viewerPath_;
  // The display name of the working section as it was on entering: OPEN
  // writes the host into it, and a drive or "Remote Connections" gets its
  // own back on leaving.
  FixedText<kDisplayNameWidth> savedName_;
  // The working section was a host's: its name is not one to give back, and
  // if the host went meanwhile, the section now current never lent its own.
  bool workingWasHost_ = false;
};

}  // namespace trelvo
