// A known-certificates file of any content (edited by hand, cut short,
// written by another program) through its reader: the first line names the
// host and port sought, the rest is the file. A fingerprint found is one
// word of a line that names that host and port.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/known_certificates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = bytes.find('\n');
  std::istringstream query{std::string(bytes.substr(0, end))};
  std::string host;
  int port = 0;
  query >> host >> port;
  const std::string file(end == std::string_view::npos ? "" : bytes.substr(end + 1));
  std::istringstream in(file);
  const auto fingerprint = trelvo::vossik::FindKnownFingerprint(in, host, port);
  if (!fingerprint) return 0;
  if (fingerprint->empty() || fingerprint->find_first_of(" \t\n") != std::string::npos ||
      file.find(*fingerprint) == std::string::npos || file.find(host) == std::string::npos)
    __builtin_trap();
  return 0;
}
