/*
 * Fills a login from a saved connection read through the desktop keyring.
 */
#include "saved_site.h"

#include <cstdio>

#include "profile/profile_file.h"
#include "profile/profile_tls.h"
#include "profile/saved_passwords.h"
#include "keyring/desktop_keyring.h"

namespace trelvo::cli {

bool UseSavedSite(std::string_view name, LoginAnswers& answers, std::string& host, int& port,
                  std::optional<TlsMode>& tlsMode) {
  // The keyring (and the Qt event loop it needs) lives only for this look-up.
  std::optional<Profile> site = ReadSavedConnection(name, OpenDesktopKeyring().get());
  if (!site) {
    std::fprintf(stderr, "trelvo-cli: no saved connection named \"%.*s\" in %s\n",
                 static_cast<int>(name.size()), name.data(), ProfileFilePath().c_str());
    return false;
  }
  host = site->host;
  port = site->port;
  // Saved values fill only answers still unset, and an empty saved value fills nothing.
  if (!answers.user && !site->login.empty()) answers.user = site->login;
  if (!answers.password && !site->password.empty()) answers.password = site->password;
  if (!answers.account && !site->account.empty()) answers.account = site->account;
  // The TLS mode is looked up by the saved connection's name.
  if (!tlsMode) tlsMode = StoredTlsMode(site->name);
  return true;
}

}  // namespace trelvo::cli
