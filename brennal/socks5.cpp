/*
 * Builds the client-side SOCKS5 messages as byte vectors: the method greeting, the
 * username/password request and the CONNECT request. The last two return nullopt when a text needs
 * more than the 255 bytes a one-byte length field can hold.
 */
#include "brennal/socks5.h"

#include <arpa/inet.h>

#include <string>

namespace brennal {
namespace {

void AppendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Bytes Greeting(bool withPassword) {
  if (withPassword) return {kVersion, 2, kMethodNone, kMethodPassword};
  return {kVersion, 1, kMethodNone};
}

std::optional<Bytes> PasswordRequest(std::string_view user, std::string_view password) {
  if (user.size() > 255 || password.size() > 255) return std::nullopt;
  Bytes out{kPasswordVersion, static_cast<uint8_t>(user.size())};
  AppendText(out, user);
  out.push_back(static_cast<uint8_t>(password.size()));
  AppendText(out, password);
  return out;
}

std::optional<Bytes> ConnectRequest(std::string_view host, uint16_t port) {
  if (host.empty() || host.size() > 255) return std::nullopt;
  Bytes out{kVersion, kCmdConnect, 0};
  std::string text(host);
  uint8_t addr[16];
  // An IPv4 or IPv6 literal goes as its raw address bytes; any other text goes as a name, with its
  // length byte first.
  if (inet_pton(AF_INET, text.c_str(), addr) == 1) {
    out.push_back(kAtypIPv4);
    out.insert(out.end(), addr, addr + 4);
  } else if (inet_pton(AF_INET6, text.c_str(), addr) == 1) {
    out.push_back(kAtypIPv6);
    out.insert(out.end(), addr, addr + 16);
  } else {
    out.push_back(kAtypDomain);
    out.push_back(static_cast<uint8_t>(host.size()));
    AppendText(out, host);
  }
  // The port goes high byte first: 2121 gives 8, then 73.
  out.push_back(static_cast<uint8_t>(port >> 8));
  out.push_back(static_cast<uint8_t>(port & 0xFF));
  return out;
}

}  // namespace brennal
