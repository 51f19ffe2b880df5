/*
 * Looks up one integer setting in INI-style text. FindSetting reads the stream line by line
 * through NextLine and tracks whether the latest section header matches. On the first entry whose
 * key matches, it hands the value to ParseInteger. Names compare through SameName, which lowers
 * ASCII letters only. SettingsPath chooses the file from environment variables alone.
 */
#include "inifile/settings_file.h"

#include <charconv>
#include <cstdlib>

namespace morquin {
namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view Trim(std::string_view s) {
  auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Reads one line into `line`; false at the end of the input. A line longer
// than kMaxLineLength is consumed and handed back empty.
bool NextLine(std::istream& in, std::string& line) {
  line.clear();
  bool tooLong = false;
  // any turns true on the first byte read, so a final line without '\n' is still returned, and a
  // blank line returns true with line empty.
  bool any = false;
  char c;
  while (in.get(c)) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLineLength)
      line.push_back(c);
    else
      tooLong = true;
  }
  if (tooLong) line.clear();
  return any;
}

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

// Example: "  -42 ; note" is trimmed and cut at ';' to "-42", giving -42. "2147483648" overflows
// int, so from_chars reports an error and the result is nothing. A leading '+' is dropped first
// because from_chars does not accept it.
std::optional<int> ParseInteger(std::string_view text) {
  text = Trim(text);
  auto comment = text.find_first_of(";#");
  if (comment != std::string_view::npos) text = Trim(text.substr(0, comment));
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> FindSetting(std::istream& in, std::string_view section, std::string_view key) {
  std::string line;
  bool inSection = false;
  while (NextLine(in, line)) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '#') continue;
    if (text.front() == '[') {
      auto close = text.find(']');
      // A header without ']' also ends the current section, so the entries after it are not
      // searched.
      inSection =
          close != std::string_view::npos && SameName(Trim(text.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    auto eq = text.find('=');
    if (eq == std::string_view::npos || !SameName(Trim(text.substr(0, eq)), key)) continue;
    // The first matching key decides even when its value is not a number; later duplicates are
    // never read.
    return ParseInteger(text.substr(eq + 1));
  }
  return std::nullopt;
}

std::string SettingsPath() {
  if (const char* path = NonEmptyEnv("MORQUIN_SETTINGS")) return path;
  const char* config = NonEmptyEnv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and is ignored.
  if (config && config[0] == '/') return std::string(config) + "/Kalvenor/Morquin.ini";
  if (const char* home = NonEmptyEnv("HOME"))
    return std::string(home) + "/.config/Kalvenor/Morquin.ini";
  return {};
}

}  // namespace morquin
