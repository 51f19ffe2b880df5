// Where the password of a saved connection goes. Every password the program
// stores for a connection on the user's behalf passes through here, so that
// moving the passwords elsewhere changes this one place.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/profile_file.h"

namespace trelvo {

// Passwords longer than this are not stored (the Connect dialog's Save keeps
// as many, and says so: its message speaks of 29, the field could hold 33).
constexpr std::size_t kSavedPasswordChars = 29;

// Stores `password` for the connection `profile` describes, before the
// profile is written: today in the record's own password field, with Save
// Password set. False, with nothing stored and Save Password off, when the
// password is longer than kSavedPasswordChars.
bool SaveConnectionPassword(Profile& profile, std::string_view password);

}  // namespace trelvo
