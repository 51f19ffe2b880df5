#include "socks/socks5.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace brennal {
namespace {

// Messages are built at their final size and filled in place: appending
// piece by piece to a growing vector made GCC's -O2 flow analysis report
// writes past the end that cannot happen.
class Writer {
 public:
  explicit Writer(size_t size) : out_(size) {}
  void Byte(uint8_t b) { out_[at_++] = b; }
  void Raw(const void* data, size_t size) {
    if (size > 0) std::memcpy(out_.data() + at_, data, size);
    at_ += size;
  }
  // A one-byte length, then the text.
  void Counted(std::string_view text) {
    Byte(static_cast<uint8_t>(text.size()));
    Raw(text.data(), text.size());
  }
  Bytes Done() && { return std::move(out_); }

 private:
  Bytes out_;
  size_t at_ = 0;
};

}  // namespace

Bytes Greeting(bool withPassword) {
  if (withPassword) return {kVersion, 2, kMethodNone, kMethodPassword};
  return {kVersion, 1, kMethodNone};
}

std::optional<Bytes> PasswordRequest(std::string_view user, std::string_view password) {
  if (user.size() > 255 || password.size() > 255) return std::nullopt;
  Writer out(3 + user.size() + password.size());
  out.Byte(kPasswordVersion);
  out.Counted(user);
  out.Counted(password);
  return std::move(out).Done();
}

std::optional<Bytes> ConnectRequest(std::string_view host, uint16_t port) {
  if (host.empty() || host.size() > 255) return std::nullopt;
  std::string text(host);
  uint8_t addr[16];
  uint8_t type = kAtypDomain;
  size_t addressSize = 1 + host.size();
  if (inet_pton(AF_INET, text.c_str(), addr) == 1) {
    type = kAtypIPv4;
    addressSize = 4;
  } else if (inet_pton(AF_INET6, text.c_str(), addr) == 1) {
    type = kAtypIPv6;
    addressSize = 16;
  }
  Writer out(4 + addressSize + 2);
  out.Byte(kVersion);
  out.Byte(kCmdConnect);
  out.Byte(0);
  out.Byte(type);
  if (type == kAtypDomain)
    out.Counted(host);
  else
    out.Raw(addr, addressSize);
  out.Byte(static_cast<uint8_t>(port >> 8));
  out.Byte(static_cast<uint8_t>(port & 0xFF));
  return std::move(out).Done();
}

}  // namespace brennal
