#include "cmdline/host_url.h"

#include <array>
#include <utility>

#include "listing/tokens.h"

namespace trelvo {
namespace {

// In capitals: schemes compare without regard to case (RFC 3986).
constexpr std::array<std::pair<std::string_view, TlsMode>, 3> kSchemes{{
    {"FTP://", TlsMode::kPlain},
    {"FTPS://", TlsMode::kImplicit},
    {"FTPES://", TlsMode::kExplicit},
}};

int PortNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535 ? value : -1;
}

}  // namespace

std::optional<HostUrl> SplitHostUrl(std::string_view text) {
  HostUrl url;
  bool known = false;
  for (const auto& [scheme, mode] : kSchemes) {
    if (!listing::StartsWithNoCase(text, scheme)) continue;
    text.remove_prefix(scheme.size());
    url.mode = mode;
    known = true;
    break;
  }
  if (!known) return std::nullopt;
  if (text.ends_with('/')) text.remove_suffix(1);
  // An empty port ("host:") is the standard one, as in any URL.
  std::string_view port;
  bool badPort = false;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close != std::string_view::npos) {
      // Only ":PORT" may follow the address; anything else is not dropped
      // silently for the standard port.
      if (close + 1 < text.size()) {
        if (text[close + 1] == ':') {
          port = text.substr(close + 2);
        } else {
          badPort = true;
        }
      }
      text = text.substr(1, close - 1);
    }
  } else if (const std::size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // One colon is a port; more are a bare IPv6 address.
    port = text.substr(colon + 1);
    text = text.substr(0, colon);
  }
  url.host = text;
  if (badPort) {
    url.port = -1;
  } else if (!port.empty()) {
    url.port = PortNumber(port);
  }
  return url;
}

}  // namespace trelvo
