/*
 * Tests read_setting, which returns an integer from an INI-style file or the caller's default. The
 * file path comes from the environment: MORQUIN_SETTINGS when set and not empty, else an absolute
 * XDG_CONFIG_HOME with Kalvenor/Morquin.ini, else HOME/.config/Kalvenor/Morquin.ini. A table of
 * file contents checks parsing. EnvOverride changes variables per test and restores them at scope
 * end, so tests do not leak paths into each other.
 */
#include "inifile/morquin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "inifile/settings_file.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

// No case file holds -7, so getting it back shows the fallback was taken.
constexpr int kDefault = -7;
constexpr const char* kOskir = "DLLS\\Oskir";

// Sets environment variables for one test and puts the old values back.
class EnvOverride {
 public:
  // The old value, or its absence, is saved before each change. A null value unsets the variable.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restores in reverse order, so a name set twice ends with its original value: the second saved
  // entry is undone first, then the first.
  ~EnvOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Case {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  int expected;
};

class ReadSetting : public ::testing::TestWithParam<Case> {};

TEST_P(ReadSetting, FindsTheValueOrFallsBack) {
  const Case& c = GetParam();
  trelvo::test::TempDir dir;
  EnvOverride env;
  // Each case writes its own file and points MORQUIN_SETTINGS straight at it.
  env.set("MORQUIN_SETTINGS", dir.write("Morquin.ini", c.content).c_str());
  EXPECT_EQ(read_setting(c.section, c.key, kDefault), c.expected);
}

// CRLF lines. Timeout appears in another section (99) and twice in the Oskir section (45, then 1);
// the table expects 45, so the first match in the section is taken.
const std::string kTypical =
    "; settings of the telnet library\r\n"
    "[DLLS\\Other]\r\n"
    "Timeout=99\r\n"
    "[DLLS\\Oskir]\r\n"
    "MaxConnections=4\r\n"
    "  Timeout = 45  \r\n"
    "BufferSize=-300\r\n"
    "DebugLevel=+3 ; every call\r\n"
    "Empty=\r\n"
    "Words=twenty\r\n"
    "Trailing=12abc\r\n"
    "Hex=0x10\r\n"
    "Huge=99999999999\r\n"
    "Timeout=1\r\n";

// Values accept blanks around the key and value, a sign, and a trailing comment after a blank.
// Empty text, words, digits followed by letters, hex and values beyond int all give the default.
// Entries before any section and after an unclosed header are not read. A 10000-character line is
// skipped whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadSetting,
    ::testing::Values(
        Case{"plain", kTypical, kOskir, "MaxConnections", 4},
        Case{"blanks_around_key_and_value", kTypical, kOskir, "Timeout", 45},
        Case{"negative", kTypical, kOskir, "BufferSize", -300},
        Case{"plus_sign_and_comment", kTypical, kOskir, "DebugLevel", 3},
        Case{"other_section_not_read", "[DLLS\\Other]\nDebugLevel=5\n", kOskir, "DebugLevel",
             kDefault},
        Case{"names_ignore_case", kTypical, "dlls\\OSKIR", "maxconnections", 4},
        Case{"absent_key", kTypical, kOskir, "Missing", kDefault},
        Case{"empty_value", kTypical, kOskir, "Empty", kDefault},
        Case{"word_value", kTypical, kOskir, "Words", kDefault},
        Case{"digits_then_junk", kTypical, kOskir, "Trailing", kDefault},
        Case{"hex_not_taken", kTypical, kOskir, "Hex", kDefault},
        Case{"out_of_int_range", kTypical, kOskir, "Huge", kDefault},
        Case{"section_repeated_later", "[DLLS\\Oskir]\nA=1\n[X]\nB=2\n[DLLS\\Oskir]\nB=3\n", kOskir,
             "B", 3},
        Case{"entry_before_any_section", "Timeout=5\n[DLLS\\Oskir]\n", kOskir, "Timeout", kDefault},
        Case{"unclosed_section_header", "[DLLS\\Oskir\nTimeout=5\n", kOskir, "Timeout", kDefault},
        Case{"no_final_newline", "[DLLS\\Oskir]\nTimeout=8", kOskir, "Timeout", 8},
        Case{"empty_file", "", kOskir, "Timeout", kDefault},
        Case{"binary_garbage", "\0\xff[\x01=\n\x80\x80=1\n[DLLS\\Oskir]\n\0=\nTimeout=6\n"s, kOskir,
             "Timeout", 6},
        Case{"long_line_skipped_whole",
             "[DLLS\\Oskir]\nJunk=" + std::string(10000, 'x') + "Timeout=1\nTimeout=2\n", kOskir,
             "Timeout", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file, a folder in place of a file, or a null section or key each return the default.
TEST(ReadSettingFile, AbsentOrUnreadableFileGivesDefaults) {
  trelvo::test::TempDir dir;
  EnvOverride env;
  env.set("MORQUIN_SETTINGS", (dir.str() + "/none/Morquin.ini").c_str());
  EXPECT_EQ(read_setting(kOskir, "Timeout", 20), 20);
  env.set("MORQUIN_SETTINGS", dir.str().c_str());  // a folder
  EXPECT_EQ(read_setting(kOskir, "Timeout", 20), 20);
  EXPECT_EQ(read_setting(nullptr, "Timeout", 20), 20);
  EXPECT_EQ(read_setting(kOskir, nullptr, 20), 20);
}

TEST(ReadSettingFile, PathComesFromTheEnvironment) {
  trelvo::test::TempDir dir;
  dir.write("xdg/Kalvenor/Morquin.ini", "[DLLS\\Oskir]\nTimeout=11\n");
  dir.write("home/.config/Kalvenor/Morquin.ini", "[DLLS\\Oskir]\nTimeout=12\n");
  dir.write("direct.ini", "[DLLS\\Oskir]\nTimeout=13\n");
  EnvOverride env;
  env.set("HOME", (dir.str() + "/home").c_str());
  env.set("XDG_CONFIG_HOME", (dir.str() + "/xdg").c_str());
  env.set("MORQUIN_SETTINGS", (dir.str() + "/direct.ini").c_str());
  // MORQUIN_SETTINGS wins over both other paths.
  EXPECT_EQ(read_setting(kOskir, "Timeout", 0), 13);
  env.set("MORQUIN_SETTINGS", "");
  // An empty MORQUIN_SETTINGS counts as unset, so the XDG file answers.
  EXPECT_EQ(read_setting(kOskir, "Timeout", 0), 11);
  env.set("XDG_CONFIG_HOME", "relative/xdg");
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME.
  EXPECT_EQ(read_setting(kOskir, "Timeout", 0), 12);
  env.set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(read_setting(kOskir, "Timeout", 0), 12);
  env.set("HOME", nullptr);
  // With all three variables unset or empty, there is no path and read_setting gives the default.
  EXPECT_EQ(morquin::SettingsPath(), "");
  EXPECT_EQ(read_setting(kOskir, "Timeout", 0), 0);
}

}  // namespace
