// Host arguments of any shape (typed after OPEN, given to trelvo-cli)
// through the host-URL parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmdline/host_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = trelvo::SplitHostUrl(text);
  if (!url) return 0;
  // The host is taken from the text; the port is a port or the refusal.
  if (text.find(url->host) == std::string_view::npos) __builtin_trap();
  if (url->port < -1 || url->port > 65535) __builtin_trap();
  return 0;
}
