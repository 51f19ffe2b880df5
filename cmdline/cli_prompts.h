// The dialogs of the command line, beside the message boxes of Prompts: the
// login dialog ("Connecting to Remote Host"), the "Name Conversion" dialog and
// the main window's title. The Qt program shows real dialogs; trelvo-cli asks
// on the terminal; tests script the answers.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

struct LoginFields {
  std::string user;      // "User Name:"
  std::string password;  // "Password:"
  std::string account;   // "Account (if any):"
};

class CliPrompts {
 public:
  virtual ~CliPrompts() = default;
  // Shows the login dialog with `fields` as its values (the values last
  // entered when the dialog comes back after a refused login, which `again`
  // tells). Returns false for "&Cancel", true for "&Connect" with `fields`
  // holding what was entered.
  virtual bool loginDialog(LoginFields& fields, bool again) = 0;
  // The server asks for an account (332) and the login dialog gave none.
  // The window's dialog has its account field, so the empty text stands; a
  // terminal asks now. Returns false to cancel the login.
  virtual bool accountNeeded(std::string& account) { return true; }
  // "Copying:" shows `copying`; "To:" starts as `to`. Returns false for
  // "&Cancel", true for "&Ok" with `to` holding the new name.
  virtual bool nameConversion(std::string_view copying, std::string& to) = 0;
  virtual void setWindowTitle(std::string_view title) = 0;
};

}  // namespace trelvo
