/*
 * Byte-level checks of a name before it becomes a local file name: forbidden characters, reserved
 * names, terminal controls and length.
 */
#include "localfs/local_name.h"

#include <climits>

namespace trelvo {

bool IsValidLocalName(std::string_view name) {
  return name.find_first_of("\"<>*?/\\|:") == std::string_view::npos;
}

bool IsSafeLocalFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('\0') == std::string_view::npos && IsValidLocalName(name);
}

bool HoldsControlOrBidiCharacter(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // Bytes past the end read as 0, so a multibyte sequence cut short at the end of the name never
    // matches.
    const auto next = [&](std::size_t k) {
      return i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0u;
    };
    if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) return true;
    if (c == 0xe2 && next(1) == 0x80 && next(2) >= 0xaa && next(2) <= 0xae) return true;
    if (c == 0xe2 && next(1) == 0x81 && next(2) >= 0xa6 && next(2) <= 0xa9) return true;
  }
  return false;
}

// Counts bytes, not characters, so a UTF-8 name can be too long with fewer characters than
// NAME_MAX.
bool IsTooLongForLocalName(std::string_view name) { return name.size() > NAME_MAX; }

}  // namespace trelvo
