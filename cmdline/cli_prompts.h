// The dialogs of the command line, beside the message boxes of Prompts and
// its login dialog (LoginDialog, app/prompts.h): the account a server asks
// for, the "Name Conversion" dialog, the question before GET replaces a local
// file and the main window's title. The Qt program shows real dialogs;
// trelvo-cli asks on the terminal; tests script the answers.
#pragma once

#include <string>
#include <string_view>

#include "model/prompts.h"

namespace trelvo {

class CliPrompts {
 public:
  virtual ~CliPrompts() = default;
  // The server asks for an account (332) and the login dialog gave none.
  // The window's dialog has its account field, so the empty text stands; a
  // terminal asks now. Returns false to cancel the login.
  virtual bool accountNeeded(std::string& account) { return true; }
  // "Copying:" shows `copying`; "To:" starts as `to`. Returns false for
  // "&Cancel", true for "&Ok" with `to` holding the new name.
  virtual bool nameConversion(std::string_view copying, std::string& to) = 0;
  // GET would replace `name`, a file of the current folder. Returns true to
  // replace it, false to keep it (nothing is fetched). The window and a
  // terminal ask; a script replaces, as it expects of a GET.
  virtual bool replaceLocalFile(std::string_view name) = 0;
  virtual void setWindowTitle(std::string_view title) = 0;
};

}  // namespace trelvo
