// Fixture for tests of the profile file and the settings: each test gets its
// own profile file (TRELVO_PROFILE) in a temporary folder, and QSettings
// writes under a temporary configuration folder, never the real home.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QSettings>
#include <cstdint>
#include <string>
#include <utility>

#include "profile/app_settings.h"
#include "profile/profile_file.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

namespace trelvo::test {

// Set before any QSettings object exists (static initialisation).
inline const bool kConfigHomeIsolated = [] {
  static TempDir home;
  ::setenv("XDG_CONFIG_HOME", home.str().c_str(), 1);
  return true;
}();

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TRELVO_PROFILE", path().c_str(), 1);
    QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
    ResetAppState();
    ResetSettings();
    ProgramSeams seams;
    seams.prompts = &prompts;
    InstallSeams(std::move(seams));
  }
  void TearDown() override {
    InstallSeams({});
    ::unsetenv("TRELVO_PROFILE");
    QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
  }

  std::string path() const { return (dir.path() / "Trelvo.WRK").string(); }
  std::string bytes() const { return dir.read("Trelvo.WRK"); }
  // Creates the file as the program's first start does.
  void createFile() { ASSERT_TRUE(ReadSettingsRecord()); }
  static std::int32_t Int32At(const std::string& b, std::size_t offset) {
    return static_cast<std::int32_t>(
        static_cast<std::uint8_t>(b[offset]) | static_cast<std::uint8_t>(b[offset + 1]) << 8 |
        static_cast<std::uint8_t>(b[offset + 2]) << 16 |
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[offset + 3])) << 24);
  }
  static std::string TextAt(const std::string& b, std::size_t offset) {
    return std::string(b.c_str() + offset);
  }

  TempDir dir;
  ScriptedPrompts prompts;
};

}  // namespace trelvo::test
