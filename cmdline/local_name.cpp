/*
 * Tests names against a fixed set of forbidden characters; the stricter test also refuses empty,
 * ".", ".." and embedded NUL bytes.
 */
#include "cmdline/local_name.h"

namespace trelvo {

bool IsValidLocalName(std::string_view name) {
  return name.find_first_of("\"<>*?/\\|:") == std::string_view::npos;
}

bool IsSafeLocalFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('\0') == std::string_view::npos && IsValidLocalName(name);
}

}  // namespace trelvo
