#include "terminal_input.h"

#include <editline/readline.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace trelvo::cli {
namespace {

volatile sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

void StripLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

std::optional<std::string> ReadPlainLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  StripLineEnd(line);
  return line;
}

}  // namespace

TerminalInput::TerminalInput() : interactive_(isatty(STDIN_FILENO) == 1) {
  // Ctrl+C aborts the running command instead of ending the program; no
  // SA_RESTART, so a wait in progress sees it at once.
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGINT, &sa, nullptr) != 0) std::perror("trelvo-cli: sigaction");
  if (interactive_) {
    rl_catch_signals = 0;
    using_history();
  }
}

TerminalInput::~TerminalInput() = default;

bool TerminalInput::TakeInterrupt() {
  if (!gInterrupted) return false;
  gInterrupted = 0;
  return true;
}

std::optional<std::string> TerminalInput::readLine(const char* prompt, bool remember) {
  if (!interactive_) return ReadPlainLine();
  for (;;) {
    gInterrupted = 0;
    char* raw = readline(prompt);
    if (!raw) {
      if (TakeInterrupt()) {
        std::fputs("\n", stdout);
        continue;
      }
      return std::nullopt;
    }
    std::string line(raw);
    std::free(raw);
    StripLineEnd(line);
    if (remember && !line.empty()) add_history(line.c_str());
    return line;
  }
}

std::optional<std::string> TerminalInput::readSecret(const char* prompt) {
  if (!interactive_) return ReadPlainLine();
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  termios saved {};
  bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) std::perror("trelvo-cli: tcsetattr");
  } else {
    std::perror("trelvo-cli: tcgetattr");
  }
  std::optional<std::string> line = ReadPlainLine();
  if (restore && tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) != 0) {
    std::perror("trelvo-cli: tcsetattr");
  }
  std::fputs("\n", stdout);
  return line;
}

}  // namespace trelvo::cli
