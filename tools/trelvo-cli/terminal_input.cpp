#include "terminal_input.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace trelvo::cli {
namespace {

constexpr int kHistoryLines = 1000;

volatile sig_atomic_t gInterrupted = 0;

// The terminal's settings when the program started.
termios gTerminalAtStart{};
volatile sig_atomic_t gTerminalSaved = 0;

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

// A line straight from the terminal, byte by byte, so that nothing is left
// in a stream's buffer or error state for the reads that follow.
std::optional<std::string> ReadTerminalLine() {
  std::string line;
  for (;;) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) {
      if (TerminalInput::TakeInterrupt()) return std::nullopt;
      continue;
    }
    if (n < 0) {
      std::perror("trelvo-cli: read");
      return std::nullopt;
    }
    // Ctrl+D on an empty line; after typed text it only hands that text over.
    if (n == 0) {
      if (line.empty()) return std::nullopt;
      continue;
    }
    if (c == '\n') break;
    line += c;
  }
  StripLineEnd(line);
  return line;
}

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "trelvo-cli: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

std::string HistoryPath() {
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/state";
    if (!MakeFolder(std::string(home) + "/.local")) return {};
  } else {
    return {};
  }
  if (!MakeFolder(base) || !MakeFolder(base + "/Trelvo")) return {};
  return base + "/Trelvo/cli_history";
}

TerminalInput::TerminalInput() : interactive_(isatty(STDIN_FILENO) == 1) {
  // Ctrl+C aborts the running command instead of ending the program; no
  // SA_RESTART, so a wait in progress sees it at once.
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGINT, &sa, nullptr) != 0) std::perror("trelvo-cli: sigaction");
  if (interactive_) {
    if (tcgetattr(STDIN_FILENO, &gTerminalAtStart) == 0) {
      gTerminalSaved = 1;
    } else {
      std::perror("trelvo-cli: tcgetattr");
    }
    rl_catch_signals = 0;
    using_history();
    stifle_history(kHistoryLines);
  }
}

TerminalInput::~TerminalInput() = default;

bool TerminalInput::TakeInterrupt() {
  if (!gInterrupted) return false;
  gInterrupted = 0;
  return true;
}

void TerminalInput::RestoreTerminalNow() {
  // Only in the foreground: from the background the change would stop the
  // program (SIGTTOU) and upset the job that has the terminal now. The
  // program is ending on a signal: there is no one left to tell of a failure.
  if (gTerminalSaved && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &gTerminalAtStart);
  }
}

std::optional<std::string> TerminalInput::readLine(const char* prompt, bool interruptCancels) {
  if (!interactive_) return ReadPlainLine();
  for (;;) {
    gInterrupted = 0;
    char* raw = readline(prompt);
    if (!raw) {
      if (TakeInterrupt()) {
        std::fputs("\n", stdout);
        if (interruptCancels) return std::nullopt;
        continue;
      }
      return std::nullopt;
    }
    std::string line(raw);
    std::free(raw);
    StripLineEnd(line);
    if (TakeInterrupt() && interruptCancels) return std::nullopt;
    return line;
  }
}

std::optional<std::string> TerminalInput::readSecret(const char* prompt) {
  if (!interactive_) return ReadPlainLine();
  // Ctrl+C from the moment the prompt shows counts, so the flag is cleared
  // before it is shown; what is typed ahead is kept.
  gInterrupted = 0;
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  termios saved{};
  bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON | ISIG;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) std::perror("trelvo-cli: tcsetattr");
  } else {
    std::perror("trelvo-cli: tcgetattr");
  }
  std::optional<std::string> line;
  if (!TakeInterrupt()) line = ReadTerminalLine();
  if (restore && tcsetattr(STDIN_FILENO, TCSANOW, &saved) != 0) {
    std::perror("trelvo-cli: tcsetattr");
  }
  std::fputs("\n", stdout);
  return line;
}

void TerminalInput::remember(const std::string& line) {
  if (interactive_ && !line.empty()) add_history(line.c_str());
}

void TerminalInput::loadHistory(const std::string& path) {
  if (!interactive_ || path.empty()) return;
  historyPath_ = path;
  // A missing file is a first run; read_history reports it as a failure.
  if (::access(path.c_str(), F_OK) == 0 && read_history(path.c_str()) != 0) {
    std::fprintf(stderr, "trelvo-cli: cannot read the history %s\n", path.c_str());
  }
}

void TerminalInput::saveHistory() {
  if (historyPath_.empty()) return;
  // Owner-only before anything is written into it.
  int fd = ::open(historyPath_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    std::fprintf(stderr, "trelvo-cli: cannot keep the history in %s: %s\n", historyPath_.c_str(),
                 std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return;
  }
  ::close(fd);
  if (write_history(historyPath_.c_str()) != 0) {
    std::fprintf(stderr, "trelvo-cli: cannot write the history %s\n", historyPath_.c_str());
  }
}

}  // namespace trelvo::cli
