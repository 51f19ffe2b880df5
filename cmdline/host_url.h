// A host written as a URL, as the command line's OPEN and trelvo-cli's
// host argument take it: ftp://HOST[:PORT][/] for plain FTP, ftps:// for TLS
// from the first byte, ftpes:// for AUTH TLS (required). An IPv6 address
// goes in brackets when a port follows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine_interface/ftp_engine.h"

namespace trelvo {

struct HostUrl {
  std::string host;
  int port = 0;  // 0: not given; -1: not a number from 1 to 65535
  TlsMode mode = TlsMode::kPlain;
};

// Nothing when `text` is not such a URL (a plain host name).
std::optional<HostUrl> SplitHostUrl(std::string_view text);

// A link to a place on a server, as a desktop or a browser hands it over:
// SCHEME://[USER[:PASSWORD]@]HOST[:PORT][/FOLDER], with the user, password
// and folder percent-encoded (RFC 3986).
struct LinkUrl {
  HostUrl host;
  std::string user;
  std::string password;
  std::string folder;  // "/pub/x", or empty for the login folder
};

// Nothing when `text` is not such a URL, or when a part decodes to control
// characters (which would end the FTP command it goes into).
std::optional<LinkUrl> SplitLinkUrl(std::string_view text);

}  // namespace trelvo
