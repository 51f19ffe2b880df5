/*
 * Stores a password in the profile with Save Password 'Y', or clears it and sets 'N' when it is
 * too long.
 */
#include "app/saved_password.h"

namespace trelvo {

bool SaveConnectionPassword(Profile& profile, std::string_view password) {
  if (password.size() > kSavedPasswordChars) {
    profile.password.clear();
    profile.savePassword = 'N';
    return false;
  }
  profile.password = password;
  profile.savePassword = 'Y';
  return true;
}

}  // namespace trelvo
