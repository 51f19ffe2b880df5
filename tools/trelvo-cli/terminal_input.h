// Reading lines for trelvo-cli: with line editing and history on a terminal,
// plain lines from a pipe or file so that scripts can be fed in.
#pragma once

#include <optional>
#include <string>

namespace trelvo::cli {

class TerminalInput {
 public:
  TerminalInput();
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  bool interactive() const { return interactive_; }
  // One line without its line end (a CR before the LF goes too); empty
  // optional at the end of input. On a terminal `prompt` is shown first.
  // Ctrl+C gives a fresh prompt, or, with `interruptCancels`, an empty
  // optional as Ctrl+D does; neither stops later reads.
  std::optional<std::string> readLine(const char* prompt, bool interruptCancels = false);
  // A line read without echo on a terminal (the prompt goes to the
  // terminal). Ctrl+C and Ctrl+D give an empty optional.
  std::optional<std::string> readSecret(const char* prompt);

  // Adds a line to the history (on a terminal).
  void remember(const std::string& line);
  // The history of earlier runs, kept in `path` (made owner-only).
  void loadHistory(const std::string& path);
  void saveHistory();

  // Set by the SIGINT handler; a line being read when it arrives is dropped.
  static bool TakeInterrupt();
  // Puts the terminal back as the program found it (echo and line mode),
  // for a program ending on a signal while the line editor or the password
  // prompt has it. Safe to call from a signal handler.
  static void RestoreTerminalNow();

 private:
  bool interactive_ = false;
  std::string historyPath_;
};

// Where the history is kept: $XDG_STATE_HOME/Trelvo/cli_history, or
// ~/.local/state/Trelvo/cli_history. Empty when neither variable is set.
std::string HistoryPath();

}  // namespace trelvo::cli
