// SOCKS version 5 messages (RFC 1928) and username/password authentication
// (RFC 1929), built and read without any socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brennal {

inline constexpr uint8_t kVersion = 5;
inline constexpr uint8_t kMethodNone = 0x00;
inline constexpr uint8_t kMethodPassword = 0x02;
inline constexpr uint8_t kMethodRefused = 0xFF;
inline constexpr uint8_t kPasswordVersion = 1;
inline constexpr uint8_t kCmdConnect = 1;
inline constexpr uint8_t kAtypIPv4 = 1;
inline constexpr uint8_t kAtypDomain = 3;
inline constexpr uint8_t kAtypIPv6 = 4;

using Bytes = std::vector<uint8_t>;

// The method offer: "no authentication", and username/password too when the
// caller has credentials.
Bytes Greeting(bool withPassword);

// The username/password request; nothing when either is longer than 255 bytes.
std::optional<Bytes> PasswordRequest(std::string_view user, std::string_view password);

// CONNECT to host:port. A dotted IPv4 or an IPv6 address goes as an address,
// anything else as a domain name for the firewall to resolve; nothing when the
// name is empty or longer than 255 bytes.
std::optional<Bytes> ConnectRequest(std::string_view host, uint16_t port);

}  // namespace brennal
