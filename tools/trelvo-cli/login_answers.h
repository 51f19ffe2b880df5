// Answers to the login prompts given before they are asked: by options, a
// saved connection or ~/.netrc.
#pragma once

#include <optional>
#include <string>

namespace trelvo::cli {

struct LoginAnswers {
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> account;
  bool any() const { return user || password || account; }
};

}  // namespace trelvo::cli
