#include "terminal_prompts.h"

#include <cerrno>
#include <cstdio>

#include "cmdline/terminal_text.h"
#include "msgwin/msgwin.h"

namespace trelvo::cli {

void TerminalPrompts::note(std::string_view text) {
  if (beforeWrite_) beforeWrite_();
  std::fflush(stdout);
  std::string shown = TerminalText(text);
  shown += '\n';
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
}

Answer TerminalPrompts::messageBox(std::string_view text, std::string_view caption, Icon icon,
                                   Buttons buttons) {
  note(text);
  switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
      return Answer::Yes;
    default:
      return Answer::Ok;
  }
}

void TerminalPrompts::pumpMessages() {
  // Ctrl+C interrupts the poll; that is no failure.
  if (mw_pump(0) < 0 && errno != EINTR) std::perror("trelvo-cli: mw_pump");
  if (TerminalInput::TakeInterrupt() && onAbort_) onAbort_();
}

bool TerminalPrompts::loginDialog(LoginFields& fields, bool again) {
  if (!again && answers_.any()) {
    // Options answer their prompts; the others are still asked.
    if (answers_.user) fields.user = *answers_.user;
    if (answers_.password) fields.password = *answers_.password;
    if (answers_.account) fields.account = *answers_.account;
  } else if (again && !input_.interactive()) {
    // A script cannot know its login was refused: stop rather than take its
    // next commands for a user name and password.
    return false;
  }
  bool fromOptions = !again && answers_.any();
  if (!(fromOptions && answers_.user)) {
    auto user = input_.readLine("User Name:", true);
    if (!user) return false;
    fields.user = *user;
  }
  if (!(fromOptions && answers_.password)) {
    auto password = input_.readSecret("Password:");
    if (!password) return false;
    fields.password = *password;
  }
  return true;
}

bool TerminalPrompts::accountNeeded(std::string& account) {
  if (!input_.interactive()) {
    note("trelvo-cli: the server asks for an account; a script gives it with --account");
    return false;
  }
  auto answer = input_.readLine("Account (if any):", true);
  if (!answer) return false;
  account = *answer;
  return true;
}

bool TerminalPrompts::nameConversion(std::string_view copying, std::string& to) {
  std::string header = "Name Conversion - Copying: ";
  header += copying;
  note(header);
  if (!input_.interactive()) {
    note(
        "trelvo-cli: not a valid local file name, and a script cannot answer for a new one: "
        "not fetched");
    return false;
  }
  auto name = input_.readLine("To:", true);
  if (!name) return false;
  to = *name;
  return true;
}

void TerminalPrompts::setWindowTitle(std::string_view title) {
  // The terminal's title, when there is a terminal to show it.
  if (input_.interactive()) {
    // A typed host name must not smuggle terminal controls into the title.
    std::string shown = TerminalText(title);
    std::fputs("\033]0;", stdout);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputs("\007", stdout);
    std::fflush(stdout);
  }
}

}  // namespace trelvo::cli
