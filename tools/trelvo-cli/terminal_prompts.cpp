/*
 * Answers the engine's dialogs on the terminal. Notes go to stderr after the beforeWrite_ hook
 * runs and stdout is flushed. Questions go through TerminalInput, where Ctrl+C cancels. Message
 * boxes are only shown and answered at once. Without an interactive input, login retries, account
 * requests and new local names are refused, while a local file is replaced without asking.
 * pumpMessages passes a pending Ctrl+C to onAbort_.
 */
#include "terminal_prompts.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "cmdline/terminal_text.h"
#include "msgwin/msgwin.h"

namespace trelvo::cli {

namespace {

// The answer to the certificate question: nothing, "r", "refuse", "n" or
// "no" refuse; "o" or "once" and "a" or "always" accept; in any letter case.
std::optional<vossik::CertificateChoice> CertificateAnswer(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Example: " Once " is trimmed and lowered to "once", which gives kAcceptOnce. An empty answer
  // refuses.
  if (text.empty() || text == "r" || text == "refuse" || text == "n" || text == "no")
    return vossik::CertificateChoice::kRefuse;
  if (text == "o" || text == "once") return vossik::CertificateChoice::kAcceptOnce;
  if (text == "a" || text == "always") return vossik::CertificateChoice::kAcceptAlways;
  // Any other answer gives nothing, and the question is asked again.
  return std::nullopt;
}

}  // namespace

vossik::CertificateChoice TerminalPrompts::askCertificate(
    const vossik::CertificateQuestion& question) {
  const vossik::CertificateFacts& facts = question.facts;
  note("The certificate of " + question.host + " port " + std::to_string(question.port) +
       " cannot be verified: " + question.why + "\n  Subject: " + facts.subject +
       "\n  Issuer: " + facts.issuer + "\n  Valid from " + facts.notBefore + " until " +
       facts.notAfter + "\n  SHA-256 fingerprint: " + facts.fingerprint);
  for (;;) {
    auto line = input_.readLine("Refuse, accept once or accept always? [r/o/a] (r): ", true);
    // Ctrl+C or the end of input counts as a refusal.
    if (!line) return vossik::CertificateChoice::kRefuse;
    if (auto choice = CertificateAnswer(*line)) return *choice;
    note("Answer r to refuse, o to accept once, a to accept always");
  }
}

void TerminalPrompts::note(std::string_view text) {
  if (beforeWrite_) beforeWrite_();
  // Flushing stdout first keeps earlier stdout text ahead of this stderr line.
  std::fflush(stdout);
  std::string shown = TerminalText(text);
  shown += '\n';
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
}

Answer TerminalPrompts::messageBox(std::string_view text, std::string_view caption, Icon icon,
                                   Buttons buttons) {
  note(text);
  // Nothing is asked: Yes/No kinds answer Yes, and all others answer Ok.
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
  // The interrupt flag is consumed here even when there is no onAbort_.
  if (TerminalInput::TakeInterrupt() && onAbort_) onAbort_();
}

bool TerminalPrompts::loginDialog(LoginFields& fields, bool again) {
  LoginAnswers answers = answers_;
  // The lookup runs only on the first attempt and only when no user was given.
  if (!again && !answers.user && lookup_) {
    LoginAnswers found = lookup_();
    answers.user = found.user;
    if (!answers.password) answers.password = found.password;
    if (!answers.account) answers.account = found.account;
  }
  // On a retry the options are ignored, so a refused login is typed in again.
  if (!again && answers.any()) {
    // Options answer their prompts; the others are still asked.
    if (answers.user) fields.user = *answers.user;
    if (answers.password) fields.password = *answers.password;
    if (answers.account) fields.account = *answers.account;
  } else if (again && !input_.interactive()) {
    // A script cannot know its login was refused: stop rather than take its
    // next commands for a user name and password.
    return false;
  }
  bool fromOptions = !again && answers.any();
  // Example: with only the user given as an option, only the password is asked.
  if (!(fromOptions && answers.user)) {
    auto user = input_.readLine("User Name:", true);
    if (!user) return false;
    fields.user = *user;
  }
  if (!(fromOptions && answers.password)) {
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

bool TerminalPrompts::replaceLocalFile(std::string_view name) {
  // Without a terminal to ask, the file is replaced.
  if (!input_.interactive()) return true;
  if (beforeWrite_) beforeWrite_();
  const std::string question = "Replace the local file " + TerminalText(name) + "? [y/n] (n): ";
  auto answer = input_.readLine(question.c_str(), true);
  if (!answer) return false;
  std::string text = *answer;
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only "y" or "yes", in any letter case, replaces; an empty answer keeps the file.
  return text == "y" || text == "yes";
}

void TerminalPrompts::setWindowTitle(std::string_view title) {
  // The terminal's title, when there is a terminal to show it.
  if (input_.interactive()) {
    // A typed host name must not smuggle terminal controls into the title.
    std::string shown = TerminalText(title);
    // ESC ] 0 ; starts the title text and BEL ends it.
    std::fputs("\033]0;", stdout);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputs("\007", stdout);
    std::fflush(stdout);
  }
}

}  // namespace trelvo::cli
