/*
 * Converts between socket addresses and the text FTP uses for them. SocketAddress keeps a
 * sockaddr_storage whose family picks the IPv4 or IPv6 view for port, host and comparison; any
 * other family gives port 0, an empty host and no match. FromNumeric builds an address from
 * numeric text; the PASV and EPSV parsers turn server replies into an address or a port, and the
 * two formatters write PORT and EPRT arguments from an address.
 */
#include "engine/data_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace trelvo::vossik {

int SocketAddress::port() const {
  // The port is kept in network byte order inside the structure, so it is converted on the way
  // out.
  if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
  if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
  return 0;
}

void SocketAddress::setPort(int port) {
  // The cast to uint16_t keeps only the low 16 bits; an address of any other family is left
  // unchanged.
  if (family() == AF_INET)
    reinterpret_cast<sockaddr_in&>(storage).sin_port = htons(static_cast<uint16_t>(port));
  else if (family() == AF_INET6)
    reinterpret_cast<sockaddr_in6&>(storage).sin6_port = htons(static_cast<uint16_t>(port));
}

std::string SocketAddress::host() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (family() == AF_INET) {
    // The buffer is zero-filled, so a failed inet_ntop or an unknown family still returns a
    // terminated, empty string.
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(storage).sin_addr, text, sizeof text);
  } else if (family() == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr, text,
              sizeof text);
  }
  return text;
}

bool SocketAddress::sameHost(const SocketAddress& other) const {
  if (family() != other.family()) return false;
  // Only the host part is compared, never the port, so a PASV reply naming the right host on any
  // port still counts as the same host.
  if (family() == AF_INET)
    return reinterpret_cast<const sockaddr_in&>(storage).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(other.storage).sin_addr.s_addr;
  if (family() == AF_INET6)
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(other.storage).sin6_addr,
                       sizeof(in6_addr)) == 0;
  return false;
}

std::optional<SocketAddress> SocketAddress::FromNumeric(const std::string& host, int port) {
  SocketAddress a;
  auto& v4 = reinterpret_cast<sockaddr_in&>(a.storage);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(a.storage);
  // IPv4 text is tried first; v4 and v6 are two views of the same storage, so only the view whose
  // parse succeeded gets its family and length set.
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    a.length = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    a.length = sizeof(sockaddr_in6);
  } else {
    return std::nullopt;
  }
  // setPort runs after the family is set, because it does nothing while the family is still unset.
  a.setPort(port);
  return a;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to `count` comma-separated numbers 0..255 starting at `pos`.
bool ReadByteList(std::string_view s, std::size_t pos, int count, int* out) {
  // Each number may have one to three digits and must be at most 255, so "007" is accepted and
  // "1000" or "256" is not. Nothing after the last number is checked.
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != ',') return false;
      ++pos;
    }
    if (pos >= s.size() || !IsDigit(s[pos])) return false;
    int value = 0;
    int digits = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
      if (++digits > 3) return false;
      value = value * 10 + (s[pos++] - '0');
    }
    if (value > 255) return false;
    out[i] = value;
  }
  return true;
}

}  // namespace

std::optional<SocketAddress> ParsePasvReply(std::string_view text) {
  // Skip the code; the first run of six numbers after it is the address.
  for (std::size_t pos = 4; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos]) || IsDigit(text[pos - 1])) continue;
    int n[6];
    // A run that fails to parse, or names port 0, is skipped and the scan goes on. For
    // "(192,168,1,2,19,136)" the port is 19 * 256 + 136 = 5000.
    if (!ReadByteList(text, pos, 6, n) || n[4] * 256 + n[5] == 0) continue;
    const std::string host = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." +
                             std::to_string(n[2]) + "." + std::to_string(n[3]);
    return SocketAddress::FromNumeric(host, n[4] * 256 + n[5]);
  }
  return std::nullopt;
}

std::optional<int> ParseEpsvReply(std::string_view text) {
  const std::size_t open = text.find('(');
  // At least one character must follow the parenthesis and its three delimiters, so the reads at
  // open + 1 to open + 3 stay inside the text.
  if (open == std::string_view::npos || open + 4 >= text.size()) return std::nullopt;
  const char d = text[open + 1];
  // The delimiter must be a printable, non-space ASCII character that is not a digit, since a
  // digit delimiter could not be told apart from the port.
  if (d < 33 || d > 126 || IsDigit(d)) return std::nullopt;
  if (text[open + 2] != d || text[open + 3] != d) return std::nullopt;
  std::size_t pos = open + 4;
  int port = 0;
  int digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (++digits > 5) return std::nullopt;
    port = port * 10 + (text[pos++] - '0');
  }
  // The port needs one to five digits and must be 1..65535; "(|||6446|)" gives 6446, while
  // "(||||)" or "(|||0|)" gives nothing.
  if (digits == 0 || port < 1 || port > 65535) return std::nullopt;
  if (pos + 1 >= text.size() || text[pos] != d || text[pos + 1] != ')') return std::nullopt;
  return port;
}

std::string FormatPortArgument(const SocketAddress& address) {
  // PORT carries only IPv4, so any other family gets an empty argument.
  if (address.family() != AF_INET) return {};
  std::string host = address.host();
  for (char& c : host)
    if (c == '.') c = ',';
  const int port = address.port();
  // The port is split into its high and low bytes: port 5000 gives "...,19,136".
  return host + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

std::string FormatEprtArgument(const SocketAddress& address) {
  const char* proto = address.family() == AF_INET6 ? "2" : "1";
  return std::string("|") + proto + "|" + address.host() + "|" + std::to_string(address.port()) +
         "|";
}

}  // namespace trelvo::vossik
