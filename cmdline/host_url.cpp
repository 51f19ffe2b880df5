/*
 * Recognises host URLs of three schemes, and link URLs that add a percent-encoded user, password
 * and folder. SplitLinkUrl cuts off the folder and the user part, then passes scheme and host to
 * SplitHostUrl, which picks the TLS mode and splits off a bracketed or single-colon port. Decoded
 * refuses broken escapes and control bytes.
 */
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
  // Five digits at most keep int from overflowing; "0", "70000" and "+21" all give -1.
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535 ? value : -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoded, or nothing for a broken escape or a control character.
std::optional<std::string> Decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // An escape needs two characters after the percent sign, so a trailing "%4" fails.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Checked after decoding, so a raw control byte and "%0A" are both refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    out += c;
  }
  return out;
}

}  // namespace

std::optional<LinkUrl> SplitLinkUrl(std::string_view text) {
  const std::size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = text.substr(0, schemeEnd + 3);
  std::string_view rest = text.substr(schemeEnd + 3);
  std::string_view path;
  // The folder goes first, so an "@" in it never ends a user part.
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    path = rest.substr(slash);
    rest = rest.substr(0, slash);
  }
  LinkUrl link;
  // The user may hold an encoded "@"; the last one ends it.
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view userInfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
    std::string_view password;
    if (const std::size_t colon = userInfo.find(':'); colon != std::string_view::npos) {
      password = userInfo.substr(colon + 1);
      userInfo = userInfo.substr(0, colon);
    }
    std::optional<std::string> user = Decoded(userInfo);
    std::optional<std::string> pass = Decoded(password);
    if (!user || !pass || user->empty()) return std::nullopt;
    link.user = std::move(*user);
    link.password = std::move(*pass);
  }
  std::optional<HostUrl> host = SplitHostUrl(std::string(scheme) + std::string(rest));
  if (!host || host->host.empty()) return std::nullopt;
  link.host = std::move(*host);
  std::optional<std::string> folder = Decoded(path);
  if (!folder) return std::nullopt;
  if (*folder != "/") link.folder = std::move(*folder);
  return link;
}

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
    // Without a closing bracket the whole text, bracket included, is the host and no port is read.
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
    // A number PortNumber refuses also becomes -1, apart from 0 for no port.
    url.port = PortNumber(port);
  }
  return url;
}

}  // namespace trelvo
