// The command line's dialogs for its tests: answers the login and Name
// Conversion dialogs and the replace question from queues and records what
// they were shown with.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/cli_prompts.h"

namespace trelvo::test {

class ScriptedCliPrompts : public CliPrompts, public LoginDialog {
 public:
  // Login answers in order; an empty optional is "&Cancel"; none left: Cancel.
  std::deque<std::optional<LoginFields>> logins;
  std::vector<LoginFields> loginShownWith;
  std::vector<bool> loginAgain;

  // Name Conversion answers ("To:" text), empty optional for "&Cancel".
  std::deque<std::optional<std::string>> names;
  std::vector<std::string> namesAsked;

  // Answers to "replace the local file?"; none left: replace.
  std::deque<bool> replaces;
  std::vector<std::string> replaceAsked;

  std::vector<std::string> titles;

  // Answers when the server asks for an account the dialog did not give;
  // empty optional cancels. None left: the empty account stands.
  std::deque<std::optional<std::string>> accounts;
  int accountsAsked = 0;

  bool loginDialog(LoginFields& fields, bool again) override {
    loginShownWith.push_back(fields);
    loginAgain.push_back(again);
    if (logins.empty() || !logins.front()) {
      if (!logins.empty()) logins.pop_front();
      return false;
    }
    fields = *logins.front();
    logins.pop_front();
    return true;
  }
  bool nameConversion(std::string_view copying, std::string& to) override {
    namesAsked.emplace_back(copying);
    if (names.empty() || !names.front()) {
      if (!names.empty()) names.pop_front();
      return false;
    }
    to = *names.front();
    names.pop_front();
    return true;
  }
  bool replaceLocalFile(std::string_view name) override {
    replaceAsked.emplace_back(name);
    if (replaces.empty()) return true;
    bool answer = replaces.front();
    replaces.pop_front();
    return answer;
  }
  bool accountNeeded(std::string& account) override {
    ++accountsAsked;
    if (accounts.empty()) return true;
    std::optional<std::string> answer = accounts.front();
    accounts.pop_front();
    if (!answer) return false;
    account = *answer;
    return true;
  }
  void setWindowTitle(std::string_view title) override { titles.emplace_back(title); }
};

}  // namespace trelvo::test
