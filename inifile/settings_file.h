// Looking up one integer in the text of an INI-style settings file.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace morquin {

// Lines longer than this are skipped whole: no setting of ours needs them.
inline constexpr std::size_t kMaxLineLength = 4096;

// The integer stored under [section] key=value, or nothing when the entry is
// absent or its value is not an integer. Section and key names compare
// without regard to ASCII case; the first matching entry wins.
std::optional<int> FindSetting(std::istream& in, std::string_view section, std::string_view key);

// Parses a value: optional blanks, an optional sign, decimal digits within
// int's range, then optional blanks or a ';' or '#' comment.
std::optional<int> ParseInteger(std::string_view text);

// Where the settings live: $MORQUIN_SETTINGS, else
// $XDG_CONFIG_HOME/Kalvenor/Morquin.ini, else ~/.config/Kalvenor/Morquin.ini.
// Empty when none of these can be worked out.
std::string SettingsPath();

}  // namespace morquin
