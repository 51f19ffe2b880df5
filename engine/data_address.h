// Addresses of data connections as the FTP commands and replies spell them:
// PASV and EPSV replies (RFC 959, RFC 2428), PORT and EPRT arguments.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>

namespace trelvo::vossik {

// An IPv4 or IPv6 socket address.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  int family() const { return storage.ss_family; }
  int port() const;
  void setPort(int port);
  // Numeric host text ("127.0.0.1", "::1"); empty when not an IP address.
  std::string host() const;
  bool sameHost(const SocketAddress& other) const;
  static std::optional<SocketAddress> FromNumeric(const std::string& host, int port);
};

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the six numbers are found
// after the code wherever they stand, with or without parentheses.
std::optional<SocketAddress> ParsePasvReply(std::string_view text);
// "229 Entering Extended Passive Mode (|||port|)": the port; the delimiter is
// whatever character follows the parenthesis.
std::optional<int> ParseEpsvReply(std::string_view text);

// "h1,h2,h3,h4,p1,p2" for PORT; empty for an IPv6 address.
std::string FormatPortArgument(const SocketAddress& address);
// "|1|h|port|" or "|2|h|port|" for EPRT.
std::string FormatEprtArgument(const SocketAddress& address);

}  // namespace trelvo::vossik
