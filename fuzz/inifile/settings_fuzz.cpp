// Settings files of any content (Morquin.ini as a user, an editor or a
// broken disk leaves it) through the lookup read_setting makes: the first
// line names the section and key sought, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "inifile/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = bytes.find('\n');
  const std::string_view query = bytes.substr(0, end);
  const std::string_view file = end == std::string_view::npos ? "" : bytes.substr(end + 1);
  const std::size_t blank = query.find(' ');
  const std::string_view section = query.substr(0, blank);
  const std::string_view key = blank == std::string_view::npos ? "" : query.substr(blank + 1);

  std::istringstream in{std::string(file)};
  morquin::FindSetting(in, section, key);
  // A value that reads as a number reads the same once written back.
  if (const auto value = morquin::ParseInteger(file)) {
    if (morquin::ParseInteger(std::to_string(*value)) != value) __builtin_trap();
  }
  return 0;
}
