// The program's seams: what the plain C++ cores call out to. Each program
// (the Qt program, trelvo-cli) and each test fixture fills one ProgramSeams
// and installs it with one InstallSeams call; the cores read it through
// Seams(). A seam left null is not there (e.g. no section observer).
//
// Each dialog is one interface, declared beside the code that shows it; the
// front end's prompts object implements the ones it can show.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace trelvo {

class FtpEngine;        // session/ftp_engine.h
class Prompts;          // app/prompts.h: message boxes, status text, views, pump
class LoginDialog;      // app/prompts.h: "Connecting to Remote Host"
class SectionObserver;  // app/sections.h
class ConnectPrompts;   // session/connect_prompts.h: password and Connect dialogs
class CliPrompts;       // cmdline/cli_prompts.h: Name Conversion, window title
class TransferPrompts;  // transfer/transfer_prompts.h: transfer and file-operation dialogs, gauge
class FileViewer;       // explorer/file_viewer.h: the file contents viewer
class PrintJobs;        // diag/file_print.h: the print dialog and the printer
class TraceSink;        // session/network_trace.h: the network trace pane
class SecretStore;      // app/secret_store.h: the desktop keyring for saved passwords
class TransferPanes;  // transfer/transfer_state.h: the file lists a transfer deselects and redraws

struct ProgramSeams {
  FtpEngine* engine = nullptr;
  Prompts* prompts = nullptr;
  LoginDialog* loginDialog = nullptr;
  ConnectPrompts* connectDialogs = nullptr;
  CliPrompts* cliDialogs = nullptr;
  TransferPrompts* transferDialogs = nullptr;
  FileViewer* viewer = nullptr;
  PrintJobs* printJobs = nullptr;
  // Saved passwords go here; without it they stay in the profile file.
  SecretStore* secrets = nullptr;
  // Told by RemoveSection (the tree pane).
  SectionObserver* sectionObserver = nullptr;
  // Takes what the sessions report while the trace is on.
  TraceSink* trace = nullptr;
  // Run by the engine between the short slices of every wait; the programs
  // pass their window pump. Handed to the engine by InstallSeams.
  std::function<void()> idleHook;

  // The transfer loops' ties to the program. Null or empty: the file lists
  // are left alone, and the system's clock, statvfs, uname's release and the
  // default staging file are used.
  TransferPanes* transferPanes = nullptr;
  // Milliseconds of a steady clock.
  std::function<std::uint64_t()> tickMs;
  // Free bytes of the file system holding `folder`; nothing when the query
  // fails.
  std::function<std::optional<std::uint64_t>(const std::string& folder)> freeBytes;
  // The running system's version as "major.minor".
  std::string systemVersion;
  // The staging file of indirect copies (else TRELVO_STAGING_FILE, else
  // $XDG_CACHE_HOME/Trelvo/Trelvo.TM1).
  std::string stagingPath;
};

// Replaces all seams at once; an empty ProgramSeams removes them.
void InstallSeams(ProgramSeams seams);
const ProgramSeams& Seams();

}  // namespace trelvo
