// Message boxes and dialogs of the command line on a terminal: message boxes
// go to standard error, the login dialog becomes the prompts "User Name:" and
// "Password:" (no echo), "Account (if any):" is asked only when the server
// wants an account, the "Name Conversion" dialog asks for the new name.
// Options given on the command line answer the first login dialog without
// asking. From a script, a question that has no answer on the command line
// fails the command instead of taking the script's next line; a GET over a
// local file replaces it without asking there, as scripts expect. A server
// certificate that cannot be verified is shown, and the user refuses it,
// accepts it once or accepts it always.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/prompts.h"
#include "cmdline/cli_prompts.h"
#include "engine/known_certificates.h"
#include "login_answers.h"
#include "terminal_input.h"

namespace trelvo::cli {

class TerminalPrompts : public Prompts, public LoginDialog, public CliPrompts {
 public:
  TerminalPrompts(TerminalInput& input, LoginAnswers answers)
      : input_(input), answers_(std::move(answers)) {}

  // Run by every pump when Ctrl+C was pressed.
  void setAbortHandler(std::function<void()> handler) { onAbort_ = std::move(handler); }
  // Asked at each login without a user name option for the answers of the
  // host being opened (from ~/.netrc); options given still win.
  void setLoginLookup(std::function<LoginAnswers()> lookup) { lookup_ = std::move(lookup); }
  // Run before anything is written to the terminal (clears a progress line).
  void setBeforeWrite(std::function<void()> hook) { beforeWrite_ = std::move(hook); }

  Answer messageBox(std::string_view text, std::string_view caption, Icon icon,
                    Buttons buttons) override;
  void setStatusText(std::string_view text) override {}
  void updateAllViews(int hint) override {}
  void pumpMessages() override;

  bool loginDialog(LoginFields& fields, bool again) override;
  bool accountNeeded(std::string& account) override;
  bool nameConversion(std::string_view copying, std::string& to) override;
  bool replaceLocalFile(std::string_view name) override;
  void setWindowTitle(std::string_view title) override;

  // Shows the certificate and why it failed, and asks what to do with it
  // (refuse unless answered otherwise). Only on a terminal.
  vossik::CertificateChoice askCertificate(const vossik::CertificateQuestion& question);

  // A line on standard error, control characters shown visibly.
  void note(std::string_view text);

 private:
  TerminalInput& input_;
  LoginAnswers answers_;
  std::function<LoginAnswers()> lookup_;
  std::function<void()> onAbort_;
  std::function<void()> beforeWrite_;
};

}  // namespace trelvo::cli
