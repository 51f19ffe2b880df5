// The firewalls' own logins, registered by the program before it opens a
// connection through one, so that they never travel in the request record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brennal {

struct Credentials {
  std::string user;
  std::string password;
};

// The login registered for the firewall at host:port (the host exactly as
// the requests name it), if any.
std::optional<Credentials> FindCredentials(std::string_view host, uint16_t port);

}  // namespace brennal
