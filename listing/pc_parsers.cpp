// Listing parsers for personal-computer servers: the KALVENOR server, FTP
// for DOS, other DOS servers, OS/2 and Windows NT in its MS-DOS style.
//
// Two ways of splitting a line: whitespace tokens (FTP for DOS, DOS, OS/2)
// and space tokens, where only the space separates and a tab belongs to the
// token (KALVENOR, NT, whose names are the rest of the line and may hold
// spaces).
//
// The line is NUL-terminated at `length` but may hold NUL bytes before it, so
// everything here works on a string_view of exactly `length` bytes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/session_model.h"
#include "listing/listing_store.h"
#include "listing/parsers.h"

namespace trelvo {
namespace {

constexpr std::size_t kMaxText = 511;  // names, dates and attributes

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t SkipWhitespace(std::string_view s, std::size_t i) {
  while (i < s.size() && IsWhitespace(s[i])) ++i;
  return i;
}

std::size_t SkipToken(std::string_view s, std::size_t i) {
  while (i < s.size() && !IsWhitespace(s[i])) ++i;
  return i;
}

std::string_view TokenAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return {};
  return s.substr(i, SkipToken(s, i) - i);
}

// Start of the last whitespace token; s.size() when `s` ends in whitespace.
std::size_t LastTokenStart(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && !IsWhitespace(s[i - 1])) --i;
  return i;
}

std::size_t SkipSpaces(std::string_view s, std::size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

std::string_view SpaceTokenAt(std::string_view s, std::size_t i) {
  std::size_t end = i;
  while (end < s.size() && s[end] != ' ') ++end;
  return i < s.size() ? s.substr(i, end - i) : std::string_view{};
}

std::string_view Cut(std::string_view s) { return s.substr(0, kMaxText); }

// Leading decimal digits, 0 when there are none; sizes beyond 32 bits are
// held at the 32-bit maximum rather than wrapped into a small, wrong figure.
std::uint32_t LeadingSize(std::string_view token) {
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<std::uint32_t>(value);
}

bool StartsWithNoCase(std::string_view s, std::string_view upperPrefix) {
  if (s.size() < upperPrefix.size()) return false;
  for (std::size_t i = 0; i < upperPrefix.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperPrefix[i]) return false;
  }
  return true;
}

bool IsDirMarker(std::string_view token) { return StartsWithNoCase(token, "<DIR>"); }

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

int StoreFolderLine(std::string_view name) {
  if (name.empty() || IsDotOrDotDot(name)) return 0;
  StoreFolder(Cut(name), false);
  return 1;
}

// The filter sees the name as it will be stored.
int StoreFileLine(std::string_view name, std::uint32_t size, std::string_view date,
                  std::string_view attributes) {
  name = Cut(name);
  if (name.empty() || IsDotOrDotDot(name)) return 0;
  if (FileHiddenByFilter(name)) return 0;
  DirEntry entry;
  entry.name.assign(name);
  entry.size = size;
  entry.date.assign(Cut(date));
  entry.attributes.assign(Cut(attributes));
  StoreFile(entry);
  return 1;
}

}  // namespace

// drwxr-xr-x  0  03-12-96 ,10:30  Program Files
// -rw-r--r--  1234  03-12-96 ,10:30  read me.txt
// The third and fourth tokens are joined as the server splits them.
int ParseKalvenorLine(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  std::size_t p = SkipSpaces(s, 0);
  const std::string_view attributes = SpaceTokenAt(s, p);
  if (attributes.empty()) return 0;
  p = SkipSpaces(s, p + attributes.size());
  const std::string_view sizeText = SpaceTokenAt(s, p);
  p = SkipSpaces(s, p + sizeText.size());
  const std::string_view date1 = SpaceTokenAt(s, p);
  p = SkipSpaces(s, p + date1.size());
  const std::string_view date2 = SpaceTokenAt(s, p);
  p = SkipSpaces(s, p + date2.size());
  const std::string_view date3 = SpaceTokenAt(s, p);
  p = SkipSpaces(s, p + date3.size());
  const std::string_view name = s.substr(p);
  if (name.empty() || IsDotOrDotDot(name)) return 0;

  if (attributes.front() == 'd') {
    // The connection manager recognises this server by a captured folder's
    // attributes.
    if (App().listing.captureMode == 1) App().listing.captured.attributes.assign(Cut(attributes));
    return StoreFolderLine(name);
  }

  std::string date;
  date.reserve(date1.size() + date2.size() + 1 + date3.size());
  date.append(date1).append(date2).append(" ").append(date3);
  return StoreFileLine(name, LeadingSize(sizeText), date, attributes);
}

// 1234  AUTOEXEC.BAT  03-12-96  10:30
// <DIR>  DOS  03-12-96  10:30
int ParseFtpDosLine(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  std::size_t p = SkipWhitespace(s, 0);
  const std::string_view sizeOrDir = TokenAt(s, p);
  p = SkipWhitespace(s, p + sizeOrDir.size());
  const std::string_view name = TokenAt(s, p);
  if (IsDirMarker(sizeOrDir)) return StoreFolderLine(name);

  const std::string_view date = s.substr(SkipWhitespace(s, p + name.size()));
  return StoreFileLine(name, LeadingSize(sizeOrDir), date, {});
}

// AUTOEXEC.BAT   1234  03-12-96  10:30  A
// DOS          <DIR>  03-12-96  10:30
//         2 File(s)     1234 bytes free
int ParseDosLine(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));
  if (s.find(" File(s)") != std::string_view::npos) return 0;

  // The name is in the first column: a line that starts with a blank
  // (" Volume in drive C ...") has an empty name and is skipped.
  const std::string_view name = TokenAt(s, 0);
  std::size_t p = SkipWhitespace(s, name.size());
  const std::string_view sizeOrDir = TokenAt(s, p);
  if (IsDirMarker(sizeOrDir)) return StoreFolderLine(name);

  const std::size_t dateStart = SkipWhitespace(s, p + sizeOrDir.size());
  const std::size_t attributesStart = LastTokenStart(s);
  // AUTOEXEC.BAT 1234 has no date: its attributes token is the size itself,
  // which lies before the date's start.
  std::size_t dateEnd = attributesStart;
  while (dateEnd > dateStart && IsWhitespace(s[dateEnd - 1])) --dateEnd;
  const std::string_view date =
      dateEnd > dateStart ? s.substr(dateStart, dateEnd - dateStart) : std::string_view{};
  return StoreFileLine(name, LeadingSize(sizeOrDir), date, s.substr(attributesStart));
}

//      1234      A          03-12-96   10:30  CONFIG.SYS
//         0           DIR   03-12-96   10:30  OS2
// A file without an attribute letter shifts the date into the attributes.
int ParseOs2Line(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  std::size_t p = SkipWhitespace(s, 0);
  const std::string_view sizeText = TokenAt(s, p);
  p = SkipWhitespace(s, p + sizeText.size());
  const std::string_view attributes = TokenAt(s, p);
  const std::string_view name = s.substr(LastTokenStart(s));
  if (StartsWithNoCase(attributes, "DIR")) return StoreFolderLine(name);

  // Date and time keep the server's own spacing between them.
  const std::size_t dateStart = SkipWhitespace(s, p + attributes.size());
  std::size_t dateEnd = SkipToken(s, SkipWhitespace(s, SkipToken(s, dateStart)));
  while (dateEnd > dateStart && IsWhitespace(s[dateEnd - 1])) --dateEnd;
  return StoreFileLine(name, LeadingSize(sizeText), s.substr(dateStart, dateEnd - dateStart),
                       attributes);
}

// 03-12-96  10:30AM      1234 read me.txt
// 03-12-96  10:31AM       <DIR>          Program Files
// Lists can run to hundreds of thousands of lines: the only allocations are
// the entry's own texts.
int ParseWindowsNtLine(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  std::size_t p = SkipSpaces(s, 0);
  const std::string_view day = SpaceTokenAt(s, p);
  p = SkipSpaces(s, p + day.size());
  const std::string_view time = SpaceTokenAt(s, p);
  p = SkipSpaces(s, p + time.size());
  const std::string_view sizeOrDir = SpaceTokenAt(s, p);
  p = SkipSpaces(s, p + sizeOrDir.size());
  const std::string_view name = s.substr(p);
  if (name.empty() || IsDotOrDotDot(name)) return 0;
  if (IsDirMarker(sizeOrDir)) return StoreFolderLine(name);

  const std::string_view shownName = Cut(name);
  if (FileHiddenByFilter(shownName)) return 0;
  DirEntry entry;
  entry.name.assign(shownName);
  entry.size = LeadingSize(sizeOrDir);
  entry.date.reserve(std::min(day.size() + 1 + time.size(), kMaxText));
  entry.date.append(Cut(day)).append(" ").append(Cut(time));
  if (entry.date.size() > kMaxText) entry.date.resize(kMaxText);
  StoreFile(entry);
  return 1;
}

}  // namespace trelvo
