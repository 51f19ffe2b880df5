// The dialogs of the command line, beside the message boxes of Prompts and
// its login dialog (LoginDialog, app/prompts.h): the "Name Conversion" dialog
// and the main window's title. The Qt program shows real dialogs; trelvo-cli asks
// on the terminal; tests script the answers.
#pragma once

#include <string>
#include <string_view>

#include "app/prompts.h"

namespace trelvo {

class CliPrompts {
 public:
  virtual ~CliPrompts() = default;
  // "Copying:" shows `copying`; "To:" starts as `to`. Returns false for
  // "&Cancel", true for "&Ok" with `to` holding the new name.
  virtual bool nameConversion(std::string_view copying, std::string& to) = 0;
  virtual void setWindowTitle(std::string_view title) = 0;
};

}  // namespace trelvo
