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
  // optional at the end of input. On a terminal `prompt` is shown first and
  // the line goes into the history when `remember` is set.
  std::optional<std::string> readLine(const char* prompt, bool remember);
  // A line read without echo on a terminal (the prompt goes to the terminal).
  std::optional<std::string> readSecret(const char* prompt);

  // Set by the SIGINT handler; a line being read when it arrives is dropped.
  static bool TakeInterrupt();

 private:
  bool interactive_ = false;
};

}  // namespace trelvo::cli
