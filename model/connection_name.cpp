/*
 * Builds the text shown for a session from its login, host, port and TLS state, and the note about
 * its protection.
 */
#include "model/connection_name.h"

namespace trelvo {

std::string ConnectionName(std::string_view user, std::string_view host, int port, bool tls) {
  std::string name;
  if (tls) name = kTlsMark;
  name += user.empty() ? std::string_view("anonymous") : user;
  name += '@';
  // user@::1:2121 would not say where the address ends.
  if (host.find(':') != std::string_view::npos) {
    name += '[';
    name += host;
    name += ']';
  } else {
    name += host;
  }
  // Traced: an empty user, host ::1, port 2121 and TLS on give "[TLS] anonymous@[::1]:2121".
  if (port != 21) name += ':' + std::to_string(port);
  return name;
}

std::string ProtectionNote(std::string_view tlsVersion) {
  if (tlsVersion.empty()) return " (not encrypted)";
  return " (" + std::string(tlsVersion) + ")";
}

}  // namespace trelvo
