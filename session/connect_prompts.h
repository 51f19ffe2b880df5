// The dialogs the connection manager shows, as plain data in and answers out
// (after a refused login it shows the login dialog, LoginDialog in
// app/prompts.h). The Qt program shows real dialogs; tests answer from a
// script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "profile/profile_dialogs.h"

namespace trelvo {

class ConnectPrompts {
 public:
  virtual ~ConnectPrompts() = default;
  // "Password For Connecting to Remote Host" (CPasswordDlg) for `host`:
  // the password typed, or nothing on Cancel.
  virtual std::optional<std::string> passwordDialog(std::string_view host) = 0;
  // "Connect To Host" (CConnectDlg, its logic in app/profile_dialogs.h):
  // false on Cancel; on OK `out` holds what the dialog's Connect button gave.
  virtual bool connectDialog(ConnectParameters& out) = 0;
};

}  // namespace trelvo
