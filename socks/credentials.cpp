/*
 * Keeps one process-wide table of SOCKS logins, keyed by the firewall's host text and port and
 * guarded by a single mutex. fw_set_credentials checks the lengths, then wipes and erases any
 * existing entry. It adds the new login unless the user is empty. FindCredentials reads the same
 * table under the same lock and hands back a copy.
 */
#include "socks/credentials.h"

#include <string.h>

#include <map>
#include <mutex>
#include <utility>

#include "socks/brennal.h"

namespace brennal {
namespace {

using Key = std::pair<std::string, uint16_t>;

struct Registry {
  std::mutex mutex;
  std::map<Key, Credentials> byFirewall;
};

// Never destroyed: a connect during exit must still find the table.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// A replaced or withdrawn password is not left lying in freed memory.
void Wipe(Credentials& c) {
  explicit_bzero(c.password.data(), c.password.size());
  explicit_bzero(c.user.data(), c.user.size());
}

}  // namespace

std::optional<Credentials> FindCredentials(std::string_view host, uint16_t port) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The host is matched as exact text, so "Proxy" and "proxy" are different keys.
  auto it = r.byFirewall.find(Key(std::string(host), port));
  if (it == r.byFirewall.end()) return std::nullopt;
  // The optional holds a copy, so the caller's strings stay valid after the entry is later
  // replaced and wiped.
  return it->second;
}

}  // namespace brennal

extern "C" int fw_set_credentials(const char* firewallHost, unsigned firewallPort, const char* user,
                                  const char* password) {
  using namespace brennal;
  if (!firewallHost || !*firewallHost || firewallPort == 0 || firewallPort > 65535)
    return FW_ERR_ARGUMENT;
  std::string_view userText = user ? user : "";
  std::string_view passwordText = password ? password : "";
  // What the username/password request can carry (RFC 1929).
  if (userText.size() > 255 || passwordText.size() > 255) return FW_ERR_ARGUMENT;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Key key(firewallHost, static_cast<uint16_t>(firewallPort));
  auto it = r.byFirewall.find(key);
  if (it != r.byFirewall.end()) {
    Wipe(it->second);
    r.byFirewall.erase(it);
  }
  // An empty user only withdraws the login, since any old entry has already been wiped and erased.
  if (!userText.empty())
    r.byFirewall.emplace(std::move(key),
                         Credentials{std::string(userText), std::string(passwordText)});
  return 0;
}
