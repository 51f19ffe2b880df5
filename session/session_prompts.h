// The dialogs the session layer shows, as plain data in and answers out.
// The Qt program shows real dialogs; tests answer from a script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/profile_dialogs.h"

namespace trelvo {

// "Connecting to Remote Host" (CCliPasswordDlg): shown prefilled with the
// last values after a failed login.
struct CliPasswordData {
  std::string user;
  std::string password;
  std::string account;
};

class SessionPrompts {
 public:
  virtual ~SessionPrompts() = default;
  // "Password For Connecting to Remote Host" (CPasswordDlg) for `host`:
  // the password typed, or nothing on Cancel.
  virtual std::optional<std::string> passwordDialog(std::string_view host) = 0;
  // CCliPasswordDlg: false on Cancel; on OK `data` holds the values typed.
  virtual bool cliPasswordDialog(CliPasswordData& data) = 0;
  // "Connect To Host" (CConnectDlg, its logic in app/profile_dialogs.h):
  // false on Cancel; on OK `out` holds what the dialog's Connect button gave.
  virtual bool connectDialog(ConnectParameters& out) = 0;
};

}  // namespace trelvo
