// The seam between the plain C++ cores and whatever shows things to a person:
// message boxes, the status bar, view updates and the window pump. The Qt
// program implements it with real dialogs; tests use a scripted object that
// records every message and answers as told; the terminal front end prints.
//
// Dialogs with fields are separate small interfaces next to the code that
// uses them (e.g. session/), each taking and returning plain structures; the
// program installs its objects for them as seams (app/seams.h).
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

enum class Icon { None, Stop, Question, Exclamation, Information };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// The default message-box title.
inline constexpr std::string_view kAppTitle = "Kalvenor FTP Client";

class Prompts {
 public:
  virtual ~Prompts() = default;
  // A task-modal message box; returns the button pressed.
  virtual Answer messageBox(std::string_view text, std::string_view caption, Icon icon,
                            Buttons buttons) = 0;
  // Status-bar message pane text.
  virtual void setStatusText(std::string_view text) = 0;
  // The document's notification of all views with a hint
  // (1 upper tree, 2 upper file list, 4 lower tree, 8 lower file list, sums).
  virtual void updateAllViews(int hint) = 0;
  // One pass of the window pump (dispatch pending messages, then return).
  virtual void pumpMessages() = 0;
};

// The fields of the login dialog "Connecting to Remote Host".
struct LoginFields {
  std::string user;      // "User Name:"
  std::string password;  // "Password:"
  std::string account;   // "Account (if any):"
};

// The login dialog (CCliPasswordDlg), shown by the command line's OPEN and by
// the connection manager after a refused login.
class LoginDialog {
 public:
  virtual ~LoginDialog() = default;
  // Shows the dialog with `fields` as its values (the values last entered
  // when it comes back after a refused login, which `again` tells). Returns
  // false for "&Cancel", true for "&Connect" with `fields` holding what was
  // entered.
  virtual bool loginDialog(LoginFields& fields, bool again) = 0;
};

}  // namespace trelvo
