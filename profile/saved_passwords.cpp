/*
 * Decides, for each saved password, whether it lives in a keyring item or in the profile record's
 * password field, and moves passwords between the two. Saving goes through SaveConnectionPassword
 * (length check and flag) and then KeepSavedPassword (keyring first, field as fallback). Loading
 * reads the field first and asks the keyring only when the field is empty, so records not moved
 * yet still load. MoveSavedPasswordsToKeyring walks record 0 (the firewall) and then the
 * connection records, emptying a field only after the store reported success. Keyring failures
 * reach the user through TellFileFallback.
 */
#include "profile/saved_passwords.h"

#include <QSettings>
#include <cstdio>

#include "model/prompts.h"
#include "model/seams.h"
#include "model/secret_store.h"

namespace trelvo {

// This runs before anything else is set: an over-long password clears both the password and the
// flag, so the profile carries no partial password. A 29-character password passes; one of 30 is
// refused.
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

namespace {

// Remembered in the program's settings once the no-keyring notice was shown.
constexpr auto kNoticeShownKey = "KeyringNoticeShown";

// A timeout returns before the settings are touched, so its message shows on every call while the
// notice flag stays unset. Otherwise the notice shows only while the setting does not hold "Y".
// The flag is written after the message box returns. A failed sync is only reported, so the notice
// may show again on a later run.
void TellFileFallback(const SecretAnswer& a) {
  if (!a.detail.empty()) std::fprintf(stderr, "trelvo: keyring: %s\n", a.detail.c_str());
  if (a.result == SecretResult::kTimedOut) {
    Seams().prompts->messageBox(kMsgKeyringTimedOut, kAppTitle, Icon::Exclamation, Buttons::Ok);
    return;
  }
  QSettings registry(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo"));
  if (registry.value(QLatin1String(kNoticeShownKey)).toString() == QLatin1String("Y")) return;
  Seams().prompts->messageBox(kMsgNoKeyring, kAppTitle, Icon::Information, Buttons::Ok);
  registry.setValue(QLatin1String(kNoticeShownKey), QStringLiteral("Y"));
  registry.sync();
  if (registry.status() != QSettings::NoError)
    std::fprintf(stderr, "trelvo: cannot write setting %s\n", kNoticeShownKey);
}

// One field moved: false when the keyring did not take it (the user was
// told) or the record could not be written back.
bool MoveField(ProfileFile& file, std::size_t index, Record& r, std::size_t field,
               std::string_view key, SecretStore& secrets, int& moved) {
  // An empty field means nothing to move. It counts as success so the caller goes on to the next
  // record.
  std::string password = r.password(field);
  if (password.empty()) return true;
  SecretAnswer a = secrets.store(key, password);
  if (a.result != SecretResult::kOk) {
    TellFileFallback(a);
    return false;
  }
  // The field is emptied in memory only after the store reported kOk. If writing the record back
  // fails, the keyring has the item while the file record may still hold the password.
  r.setPassword(field, "");
  if (!file.writeRecord(index, r)) {
    ReportProfileFileOpenFailure(ProfileFilePath());
    return false;
  }
  ++moved;
  return true;
}

}  // namespace

// The key comes from the name alone, so two connections with one name would share an item.
std::string ConnectionSecretKey(std::string_view connectionName) {
  return "connection/" + std::string(connectionName);
}

std::string LoadSavedPassword(const Record& r, std::size_t field, bool saved, std::string_view key,
                              SecretStore* secrets) {
  if (!saved) return {};
  std::string inFile = r.password(field);
  // A non-empty field wins over the keyring, so a record kept in the file loads without asking the
  // store. With no store, the field is the only source.
  if (!inFile.empty() || !secrets) return inFile;
  SecretAnswer a = secrets->load(key);
  if (a.result == SecretResult::kOk) return a.secret;
  // kNotFound is silent and gives an empty password. Any other failure is logged and then shown on
  // the status bar, or on standard error when no prompts are installed.
  if (a.result != SecretResult::kNotFound) {
    if (!a.detail.empty()) std::fprintf(stderr, "trelvo: keyring: %s\n", a.detail.c_str());
    if (Prompts* prompts = Seams().prompts)
      prompts->setStatusText(kMsgKeyringNotRead);
    else
      std::fprintf(stderr, "trelvo: %.*s\n", static_cast<int>(kMsgKeyringNotRead.size()),
                   kMsgKeyringNotRead.data());
  }
  return {};
}

std::optional<Profile> ReadSavedConnection(std::string_view name, SecretStore* secrets) {
  Record r;
  {
    ProfileFile file(ProfileFilePath(), ProfileFile::Mode::Read);
    // Any FindProfile result below 2 counts as not found. The inner scope ends the read-only file
    // object before the record is decoded.
    if (!file.ok() || FindProfile(file, name, r) < 2) return std::nullopt;
  }
  Profile p = DecodeProfile(r);
  p.password = LoadSavedPassword(r, profile_field::kPassword, p.savePassword == 'Y',
                                 ConnectionSecretKey(p.name), secrets);
  return p;
}

void KeepSavedPassword(Record& r, std::size_t field, std::string_view key,
                       std::string_view password, SecretStore* secrets) {
  // On success the field is written empty, so the password is held only by the keyring. On
  // failure, or with no store, the password goes into the field.
  if (secrets) {
    SecretAnswer a = secrets->store(key, password);
    if (a.result == SecretResult::kOk) {
      r.setPassword(field, "");
      return;
    }
    TellFileFallback(a);
  }
  r.setPassword(field, password);
}

void ForgetSavedPassword(std::string_view key, SecretStore* secrets) {
  if (!secrets) return;
  SecretAnswer a = secrets->remove(key);
  if (a.result != SecretResult::kOk && a.result != SecretResult::kNotFound)
    std::fprintf(stderr, "trelvo: keyring item %.*s not removed: %s\n",
                 static_cast<int>(key.size()), key.data(), a.detail.c_str());
}

int MoveSavedPasswordsToKeyring(SecretStore* secrets) {
  if (!secrets) return 0;
  std::string path = ProfileFilePath();
  ProfileFile file(path, ProfileFile::Mode::ReadWrite);
  if (!file.ok()) return 0;
  int moved = 0;
  Record r;
  // Record 0 holds the firewall password. A refusal there returns at once, so no connection record
  // is tried after the keyring refused an item.
  if (!file.readRecord(0, r)) return 0;
  if (r.byte(record0_field::kFirewallSavePassword) == 'Y' &&
      !MoveField(file, 0, r, record0_field::kFirewallPassword, kFirewallSecretKey, *secrets, moved))
    return moved;
  std::size_t count = file.recordCount();
  // Connection records start at index 1. The loop stops at the first unreadable record or refused
  // item, and moved counts only the fields already moved.
  for (std::size_t i = 1; i < count; ++i) {
    if (!file.readRecord(i, r)) break;
    if (r.byte(profile_field::kSavePassword) != 'Y') continue;
    std::string key = ConnectionSecretKey(r.text(profile_field::kName, profile_field::kNameWidth));
    if (!MoveField(file, i, r, profile_field::kPassword, key, *secrets, moved)) break;
  }
  return moved;
}

}  // namespace trelvo
