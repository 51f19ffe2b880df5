// The application settings: the settings part of record 0 of the profile
// file (offsets 0x170 to 0x1FB), the display values kept through QSettings,
// the list font record and the help file's place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/fixed_text.h"
#include "profile/profile_file.h"
#include "model/prompts.h"

namespace trelvo {

// Record 0 application fields.
namespace settings_field {
constexpr std::size_t kDisplayModeUpper = 0x170;
constexpr std::size_t kDisplayModeLower = 0x174;
constexpr std::size_t kConfirmCopy = 0x178;
constexpr std::size_t kConfirmOverwrite = 0x179;
constexpr std::size_t kConfirmDelete = 0x17A;
constexpr std::size_t kConfirmPrint = 0x17B;
constexpr std::size_t kStatusBarShown = 0x17C;
constexpr std::size_t kSavedMarker = 0x17D;  // 'Y' at every save, never read
constexpr std::size_t kUntouched = 0x17E;    // never read or rewritten
constexpr std::size_t kTransferType = 0x17F;
constexpr std::size_t kLowerCaseUpper = 0x180;
constexpr std::size_t kLowerCaseLower = 0x181;
constexpr std::size_t kPaneSizes = 0x184;   // 5 x (width, height)
constexpr std::size_t kWindowRect = 0x1AC;  // left, top, right, bottom
constexpr std::size_t kFont = 0x1BC;        // 60-byte logical-font record
}  // namespace settings_field

// Display-mode bits of a file list.
constexpr int kDisplayShort = 1;
constexpr int kDisplayLong = 2;
constexpr int kDisplayAllFiles = 4;
constexpr int kDisplayPartial = 8;

// The 60-byte logical-font record: five 32-bit numbers, eight bytes, a
// 32-byte face name.
struct LogFont {
  std::int32_t height = -10;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strikeOut = 0;
  std::uint8_t charSet = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitchAndFamily = 0;
  FixedText<32> faceName{std::string_view("MS Sans Serif")};
};
constexpr std::size_t kLogFontSize = 60;

LogFont DecodeLogFont(const Record& r, std::size_t offset);
void EncodeLogFont(const LogFont& font, Record& r, std::size_t offset);

struct PaneSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 594;
  std::int32_t bottom = 400;
};

// In-memory settings. The transfer type is App().transferType.
struct AppSettings {
  std::array<std::int32_t, 2> displayMode{5, 5};  // upper, lower file list
  bool confirmCopy = true;
  bool confirmOverwrite = true;
  bool confirmDelete = true;
  bool confirmPrint = true;
  bool statusBarShown = true;
  std::array<bool, 2> lowerCase{true, true};  // upper, lower tree
  // Upper tree, upper file list, lower tree, lower file list, trace/viewer.
  std::array<PaneSize, 5> paneSizes{PaneSize{158, 302}, PaneSize{326, 302}, PaneSize{158, 0},
                                    PaneSize{326, 0}, PaneSize{0, 0}};
  WindowRect savedWindowRect;
  LogFont listFont;
  // Wildcard lists of the upper and lower file list (128-byte buffers).
  std::array<FixedText<128>, 2> wildcards{FixedText<128>("*.*"), FixedText<128>("*.*")};
  bool traceShown = false;
  bool viewerShown = false;
  // Idle sessions are kept open with NOOP (KeepAlive "N" turns it off).
  bool keepAlive = true;
  // Copies keep the modification time of the file they copy (KeepTimes
  // "N" turns it off).
  bool keepTimes = true;
};

AppSettings& Settings();
// Built-in values (before anything is read), transfer type ASCII.
void ResetSettings();

// Record 0 of a new file: "My Connection", empty firewall fields, firewall
// port 1080 and the built-in application settings.
Record NewRecord0();

// Start-up: reads (or creates) the profile file's record 0 into Settings().
// On failure shows "Unable to open file  for saving initial settings : " with
// the file name and keeps the built-in values. False when nothing was read.
bool ReadSettingsRecord();
// Exit: writes the application fields of record 0 back, leaving the rest of
// the record as it was.
bool WriteSettingsRecord();

// The application fields between record 0 and Settings()/App().transferType.
void LoadSettingsFields(const Record& r);
void StoreSettingsFields(Record& r);

// Registry values (QSettings("Kalvenor", "Trelvo"), names unchanged).
// A value is absent when missing, empty, or too long for a buffer of
// `bufferSize` bytes (terminator included).
std::optional<std::string> ReadRegistryString(std::string_view name, std::size_t bufferSize);
void WriteRegistryString(std::string_view name, std::string_view value);

// Start-up: WildcardUpper, WildcardLower, ViewerWindow, DebugWindow, KeepTimes,
// KeepAlive.
void ReadRegistrySettings();
// The keep-times setting, when it changes.
void WriteKeepTimesSetting();
// Exit: the two wildcard lists.
void WriteWildcardSettings();
// When the main window closes: ColHdr1, ColHdr2, ViewerWindow, DebugWindow.
void WriteWindowSettings(bool upperHeadersShown, bool lowerHeadersShown);
// Whether a file list shows its column headers (ColHdr1 / ColHdr2; list 0 upper).
bool ColumnHeadersShown(int list);
// Column width of a file list from CX11 / CX21 (list 0 upper): 75 when
// absent, not a number, too long for its 4-byte buffer or negative.
int ColumnWidth(int list);

// The user-defined listing template: the first entry of "Templates"
// (name=definition), absent when the value is missing, empty or longer than
// 512 bytes.
struct TemplateSetting {
  std::string name;
  std::string definition;
};
std::optional<TemplateSetting> ReadTemplateEntry();

// The help file: the module path with its extension replaced by "hlp"
// (appended when the name has none).
std::string HelpFilePath(std::string_view modulePath);

}  // namespace trelvo
