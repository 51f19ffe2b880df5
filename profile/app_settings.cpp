/*
 * Loads and saves the application settings in two stores: fixed offsets of profile record 0, and
 * named QSettings values. Settings() is one process-wide AppSettings. ReadSettingsRecord fills it
 * at start-up and creates the file from NewRecord0 when it is missing. WriteSettingsRecord reads
 * record 0 back and overwrites only the application fields, so the rest of the record survives.
 * The transfer type lives in App().transferType and is stored as a Y/N byte where 'Y' means
 * binary. Every registry read goes through ReadRegistryString, which treats a missing, empty or
 * oversized value as absent, so callers keep their defaults.
 */
#include "profile/app_settings.h"

#include <sys/stat.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "model/prompts.h"
#include "model/seams.h"
#include "model/program_state.h"

namespace trelvo {

namespace {

// Buffer sizes include the terminator, so a value may be one byte shorter. A column width of 4
// bytes allows at most three digits, that is 0 to 999.
constexpr std::size_t kStartupBuffer = 512;
constexpr std::size_t kColumnWidthBuffer = 4;
constexpr std::size_t kTemplatesBuffer = 512;
constexpr int kDefaultColumnWidth = 75;

QString Key(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The program's key; a fresh object each time so values written by another
// part of the program are seen.
QVariant RegistryValue(std::string_view name) {
  QSettings registry(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo"));
  return registry.value(Key(name));
}

char YesNo(bool on) { return on ? 'Y' : 'N'; }

// Each pane takes 8 bytes: its width at kPaneSizes + 8*i and its height 4 bytes later. For pane 2
// that is 0x194 and 0x198. The five panes end at 0x1AC, where the window rectangle starts, and its
// 16 bytes end at kFont.
void TakeLayoutFields(const Record& r) {
  using namespace settings_field;
  AppSettings& s = Settings();
  for (std::size_t i = 0; i < s.paneSizes.size(); ++i) {
    s.paneSizes[i].width = r.int32(kPaneSizes + 8 * i);
    s.paneSizes[i].height = r.int32(kPaneSizes + 8 * i + 4);
  }
  s.savedWindowRect = {r.int32(kWindowRect), r.int32(kWindowRect + 4), r.int32(kWindowRect + 8),
                       r.int32(kWindowRect + 12)};
  s.listFont = DecodeLogFont(r, kFont);
}

// Negative sizes read from a damaged record become 0. Only right and bottom of the window
// rectangle are clamped; left and top may stay negative.
void ClampLayout() {
  AppSettings& s = Settings();
  for (PaneSize& p : s.paneSizes) {
    if (p.width < 0) p.width = 0;
    if (p.height < 0) p.height = 0;
  }
  if (s.savedWindowRect.right < 0) s.savedWindowRect.right = 0;
  if (s.savedWindowRect.bottom < 0) s.savedWindowRect.bottom = 0;
}

// A stat failure other than ENOENT, such as a permission error, counts as existing. Only a file
// reported missing leads to creating a new one; other errors reach the open, which reports them.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

// Five 32-bit numbers at offsets 0 to 19, eight single bytes at 20 to 27, and a 32-byte face name
// at 28 to 59 make up the 60 bytes of kLogFontSize.
LogFont DecodeLogFont(const Record& r, std::size_t offset) {
  LogFont f;
  f.height = r.int32(offset);
  f.width = r.int32(offset + 4);
  f.escapement = r.int32(offset + 8);
  f.orientation = r.int32(offset + 12);
  f.weight = r.int32(offset + 16);
  f.italic = r.byte(offset + 20);
  f.underline = r.byte(offset + 21);
  f.strikeOut = r.byte(offset + 22);
  f.charSet = r.byte(offset + 23);
  f.outPrecision = r.byte(offset + 24);
  f.clipPrecision = r.byte(offset + 25);
  f.quality = r.byte(offset + 26);
  f.pitchAndFamily = r.byte(offset + 27);
  f.faceName = r.text(offset + 28, 32);
  return f;
}

void EncodeLogFont(const LogFont& f, Record& r, std::size_t offset) {
  r.setInt32(offset, f.height);
  r.setInt32(offset + 4, f.width);
  r.setInt32(offset + 8, f.escapement);
  r.setInt32(offset + 12, f.orientation);
  r.setInt32(offset + 16, f.weight);
  r.setByte(offset + 20, f.italic);
  r.setByte(offset + 21, f.underline);
  r.setByte(offset + 22, f.strikeOut);
  r.setByte(offset + 23, f.charSet);
  r.setByte(offset + 24, f.outPrecision);
  r.setByte(offset + 25, f.clipPrecision);
  r.setByte(offset + 26, f.quality);
  r.setByte(offset + 27, f.pitchAndFamily);
  // The face name field is written whole so no stale bytes follow it.
  std::memset(r.data() + offset + 28, 0, 32);
  r.setText(offset + 28, 32, f.faceName.view());
}

AppSettings& Settings() {
  static AppSettings settings;
  return settings;
}

void ResetSettings() {
  // Resets to ASCII, unlike a new profile file, whose record selects binary.
  Settings() = AppSettings{};
  App().transferType = kTypeAscii;
}

namespace {

// Pane sizes, window place and list font: the same fields for a new file's
// defaults and for the settings saved at exit.
void StoreLayoutFields(const AppSettings& s, Record& r) {
  using namespace settings_field;
  for (std::size_t i = 0; i < s.paneSizes.size(); ++i) {
    r.setInt32(kPaneSizes + 8 * i, s.paneSizes[i].width);
    r.setInt32(kPaneSizes + 8 * i + 4, s.paneSizes[i].height);
  }
  r.setInt32(kWindowRect, s.savedWindowRect.left);
  r.setInt32(kWindowRect + 4, s.savedWindowRect.top);
  r.setInt32(kWindowRect + 8, s.savedWindowRect.right);
  r.setInt32(kWindowRect + 12, s.savedWindowRect.bottom);
  EncodeLogFont(s.listFont, r, kFont);
}

}  // namespace

Record NewRecord0() {
  using namespace record0_field;
  Record r;
  r.setText(kRecentName, kRecentNameWidth, "My Connection");
  r.setPassword(kFirewallPassword, "");
  r.setInt32(kFirewallPort, 1080);
  AppSettings defaults;
  using namespace settings_field;
  r.setInt32(kDisplayModeUpper, defaults.displayMode[0]);
  r.setInt32(kDisplayModeLower, defaults.displayMode[1]);
  // Sets the seven bytes from 0x178 to 0x17E to 'Y': the four confirmations, the status bar, the
  // saved marker and the untouched byte.
  for (std::size_t off = kConfirmCopy; off <= kUntouched; ++off) r.setByte(off, 'Y');
  // Binary by default: ASCII changes the line ends of binary files, silently.
  r.setByte(kTransferType, 'Y');
  r.setByte(kLowerCaseUpper, 'Y');
  r.setByte(kLowerCaseLower, 'Y');
  StoreLayoutFields(defaults, r);
  return r;
}

void LoadSettingsFields(const Record& r) {
  using namespace settings_field;
  AppSettings& s = Settings();
  s.displayMode = {r.int32(kDisplayModeUpper), r.int32(kDisplayModeLower)};
  // Any byte other than 'Y', including a zero byte, reads as off.
  s.confirmCopy = r.byte(kConfirmCopy) == 'Y';
  s.confirmOverwrite = r.byte(kConfirmOverwrite) == 'Y';
  s.confirmDelete = r.byte(kConfirmDelete) == 'Y';
  s.confirmPrint = r.byte(kConfirmPrint) == 'Y';
  s.statusBarShown = r.byte(kStatusBarShown) == 'Y';
  App().transferType = r.byte(kTransferType) == 'Y' ? kTypeBinary : kTypeAscii;
  s.lowerCase = {r.byte(kLowerCaseUpper) == 'Y', r.byte(kLowerCaseLower) == 'Y'};
  TakeLayoutFields(r);
  ClampLayout();
}

void StoreSettingsFields(Record& r) {
  using namespace settings_field;
  const AppSettings& s = Settings();
  r.setInt32(kDisplayModeUpper, s.displayMode[0]);
  r.setInt32(kDisplayModeLower, s.displayMode[1]);
  r.setByte(kConfirmCopy, YesNo(s.confirmCopy));
  r.setByte(kConfirmOverwrite, YesNo(s.confirmOverwrite));
  r.setByte(kConfirmDelete, YesNo(s.confirmDelete));
  r.setByte(kConfirmPrint, YesNo(s.confirmPrint));
  r.setByte(kStatusBarShown, YesNo(s.statusBarShown));
  r.setByte(kSavedMarker, 'Y');
  r.setByte(kTransferType, YesNo(App().transferType == kTypeBinary));
  r.setByte(kLowerCaseUpper, YesNo(s.lowerCase[0]));
  r.setByte(kLowerCaseLower, YesNo(s.lowerCase[1]));
  StoreLayoutFields(s, r);
}

// Returns true for a newly created file as well as for one that was read.
bool ReadSettingsRecord() {
  std::string path = ProfileFilePath();
  if (!FileExists(path)) {
    Record r = NewRecord0();
    if (!CreateProfileFile(path, r)) {
      ReportProfileFileOpenFailure(path);
      return false;
    }
    // A new file takes only the layout fields from the record; the rest of Settings() is left as
    // it is, and the transfer type is set to match the record's binary byte.
    TakeLayoutFields(r);
    App().transferType = kTypeBinary;
    return true;
  }
  ProfileFile file(path, ProfileFile::Mode::Read);
  if (!file.ok()) {
    ReportProfileFileOpenFailure(path);
    return false;
  }
  Record r;
  // A file shorter than one record holds no settings: the built-in values
  // stay.
  if (!file.readRecord(0, r)) return false;
  LoadSettingsFields(r);
  return true;
}

bool WriteSettingsRecord() {
  std::string path = ProfileFilePath();
  ProfileFile file(path, ProfileFile::Mode::ReadWrite);
  if (!file.ok()) {
    ReportProfileFileOpenFailure(path);
    return false;
  }
  Record r;
  // A record 0 that cannot be read whole is rebuilt from the new-file record.
  if (!file.readRecord(0, r)) r = NewRecord0();
  StoreSettingsFields(r);
  // The result of the write is the result of the save; a failed read above does not fail the save.
  return file.writeRecord(0, r);
}

std::optional<std::string> ReadRegistryString(std::string_view name, std::size_t bufferSize) {
  QVariant v = RegistryValue(name);
  if (!v.isValid()) return std::nullopt;
  std::string text = v.toString().toStdString();
  // The size check rejects values of bufferSize bytes or more: with a buffer of 4, "999" passes (3
  // + 1) but "1000" does not. Empty values are rejected too, so callers may read the first
  // character.
  if (text.empty() || text.size() + 1 > bufferSize) return std::nullopt;
  return text;
}

void WriteRegistryString(std::string_view name, std::string_view value) {
  QSettings registry(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo"));
  registry.setValue(Key(name),
                    QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  // The value is flushed at once; a failure is only logged to stderr and not returned.
  registry.sync();
  if (registry.status() != QSettings::NoError)
    std::fprintf(stderr, "trelvo: cannot write setting %.*s\n", static_cast<int>(name.size()),
                 name.data());
}

void ReadRegistrySettings() {
  AppSettings& s = Settings();
  if (auto v = ReadRegistryString("WildcardUpper", kStartupBuffer)) s.wildcards[0] = *v;
  if (auto v = ReadRegistryString("WildcardLower", kStartupBuffer)) s.wildcards[1] = *v;
  // ViewerWindow and DebugWindow turn on only with a leading 'Y'. KeepAlive and KeepTimes turn off
  // only with a leading 'N', so any other first character keeps them on.
  if (auto v = ReadRegistryString("ViewerWindow", kStartupBuffer)) s.viewerShown = (*v)[0] == 'Y';
  if (auto v = ReadRegistryString("DebugWindow", kStartupBuffer)) s.traceShown = (*v)[0] == 'Y';
  if (auto v = ReadRegistryString("KeepAlive", kStartupBuffer)) s.keepAlive = (*v)[0] != 'N';
  if (auto v = ReadRegistryString("KeepTimes", kStartupBuffer)) s.keepTimes = (*v)[0] != 'N';
}

void WriteKeepTimesSetting() { WriteRegistryString("KeepTimes", Settings().keepTimes ? "Y" : "N"); }

void WriteWildcardSettings() {
  WriteRegistryString("WildcardUpper", Settings().wildcards[0].view());
  WriteRegistryString("WildcardLower", Settings().wildcards[1].view());
}

void WriteWindowSettings(bool upperHeadersShown, bool lowerHeadersShown) {
  WriteRegistryString("ColHdr1", upperHeadersShown ? "Y" : "N");
  WriteRegistryString("ColHdr2", lowerHeadersShown ? "Y" : "N");
  WriteRegistryString("ViewerWindow", Settings().viewerShown ? "Y" : "N");
  WriteRegistryString("DebugWindow", Settings().traceShown ? "Y" : "N");
}

bool ColumnHeadersShown(int list) {
  auto v = ReadRegistryString(list == 0 ? "ColHdr1" : "ColHdr2", kStartupBuffer);
  // Headers are shown unless the value starts with 'N'; an absent value shows them.
  return !(v && (*v)[0] == 'N');
}

int ColumnWidth(int list) {
  auto v = ReadRegistryString(list == 0 ? "CX11" : "CX21", kColumnWidthBuffer);
  if (!v) return kDefaultColumnWidth;
  int width = 0;
  const char* end = v->data() + v->size();
  auto [ptr, ec] = std::from_chars(v->data(), end, width);
  // The whole string must be digits: "120" gives 120, while "12x" or an overflowing number falls
  // back to 75.
  if (ec != std::errc() || ptr != end || width < 0) return kDefaultColumnWidth;
  return width;
}

std::optional<TemplateSetting> ReadTemplateEntry() {
  QVariant v = RegistryValue("Templates");
  if (!v.isValid()) return std::nullopt;
  QStringList entries = v.toStringList();
  // The stored list is each entry with its terminator and one more at the end.
  std::size_t total = 1;
  // Counts as if each entry were stored with a terminator plus one final terminator: ["a=b", "c"]
  // totals 1 + 4 + 2 = 7 bytes. A total over 512 rejects the whole value.
  for (const QString& e : entries) total += e.toUtf8().size() + 1;
  if (entries.isEmpty() || total > kTemplatesBuffer) return std::nullopt;
  std::string first = entries.front().toStdString();
  if (first.empty()) return std::nullopt;
  std::size_t eq = first.find('=');
  // Only the first entry is used; without '=' the whole entry is the name and the definition is
  // empty.
  if (eq == std::string::npos) return TemplateSetting{first, {}};
  return TemplateSetting{first.substr(0, eq), first.substr(eq + 1)};
}

std::string HelpFilePath(std::string_view modulePath) {
  std::string path(modulePath);
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  // A dot counts only after the last slash: "trelvo.bin" gives "trelvo.hlp", while
  // "/opt/a.d/trelvo" gives "/opt/a.d/trelvo.hlp".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return path.substr(0, dot + 1) + "hlp";
  return path + ".hlp";
}

}  // namespace trelvo
