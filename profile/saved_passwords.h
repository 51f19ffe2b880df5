// Where "Save Password" keeps a password: in the desktop keyring (a
// SecretStore; the window's is Seams().secrets) when it answers, the profile
// record's password field then written empty; otherwise in that field, in
// the owner-only profile file, as before keyrings were used. A null store
// means the file alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "profile/profile_file.h"
#include "model/secret_store.h"

namespace trelvo {

// Passwords longer than this are not stored (the Connect dialog's Save keeps
// as many, and says so: its message speaks of 29, the field could hold 33).
constexpr std::size_t kSavedPasswordChars = 29;

// Marks `password` as saved in `profile`, before the profile is encoded and
// kept with KeepSavedPassword. False, with nothing saved and Save Password
// off, when the password is longer than kSavedPasswordChars.
bool SaveConnectionPassword(Profile& profile, std::string_view password);

// Keyring item keys: one for each saved connection, by its name, and one
// for the firewall.
std::string ConnectionSecretKey(std::string_view connectionName);
inline constexpr std::string_view kFirewallSecretKey = "firewall";

// The message shown once (remembered in the settings) when no keyring
// answers and a password goes to the file.
inline constexpr std::string_view kMsgNoKeyring =
    "No desktop keyring answered, so saved passwords are kept in the profile file "
    "(readable by you only).";
// Shown each time a keyring does not answer in time.
inline constexpr std::string_view kMsgKeyringTimedOut =
    "The desktop keyring did not answer in time; the password is kept in the profile file.";
inline constexpr std::string_view kMsgKeyringNotRead =
    "The desktop keyring did not give the saved password.";

// The saved password of a record: the field's when it holds one (kept in
// the file, or not moved yet), else the keyring item's. Empty when none is
// saved (`saved` false) or the keyring does not give it (the status bar
// says so, or standard error when no prompts are installed).
std::string LoadSavedPassword(const Record& r, std::size_t field, bool saved, std::string_view key,
                              SecretStore* secrets);

// The saved connection `name` from the profile file with its saved
// password; nothing when the file or the name is not there.
std::optional<Profile> ReadSavedConnection(std::string_view name, SecretStore* secrets);

// Stores `password` under `key` in the keyring and empties the field; when
// no keyring takes it, writes it into the field and tells the user (once
// for no keyring, each time for one that did not answer in time).
void KeepSavedPassword(Record& r, std::size_t field, std::string_view key,
                       std::string_view password, SecretStore* secrets);

// Removes the keyring item (a password no longer saved, a deleted
// connection); a failure is reported on standard error.
void ForgetSavedPassword(std::string_view key, SecretStore* secrets);

// Moves the passwords still held in the profile file (the firewall's and
// every saved connection's) into the keyring. A field is emptied only after
// the keyring confirmed its item; at the first item it does not take, the
// rest stay in the file and the user is told as KeepSavedPassword does.
// Returns how many moved.
int MoveSavedPasswordsToKeyring(SecretStore* secrets);

}  // namespace trelvo
