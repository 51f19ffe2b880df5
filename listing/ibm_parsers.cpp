// Listing parsers for the IBM host servers: VM, MVS (versions 2, 3 and 4)
// and AS/400. None of them lists folders: every accepted line is a file, and
// the folder structure comes from the navigation rules (a VM minidisk or an
// MVS qualifier is one level).
//
// The line is NUL-terminated at `length` but may hold NUL bytes before it, so
// everything here works on a string_view of exactly `length` bytes and never
// on C-string scans.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/session_model.h"
#include "listing/listing_store.h"
#include "listing/parsers.h"

namespace trelvo {
namespace {

constexpr std::size_t kMaxText = 511;    // names, dates and attributes
constexpr std::size_t kMaxVmName = 127;  // file name, '.', file type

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

// The token that starts at `i` (empty when `i` is whitespace or the end).
std::string_view TokenAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return {};
  return s.substr(i, SkipToken(s, i) - i);
}

// Start of the last token of `s`; s.size() when `s` ends in whitespace.
std::size_t LastTokenStart(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && !IsWhitespace(s[i - 1])) --i;
  return i;
}

std::string_view TrimTrailingWhitespace(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && IsWhitespace(s[end - 1])) --end;
  return s.substr(0, end);
}

std::string_view Cut(std::string_view s, std::size_t max) { return s.substr(0, max); }

// Leading decimal digits; sizes beyond 32 bits are held at the 32-bit maximum
// rather than wrapped into a small, wrong figure.
std::uint64_t LeadingNumber(std::string_view token) {
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return value;
}

std::uint32_t ToSize(std::uint64_t value) {
  return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsMemberOrSaveFile(std::string_view objectType) {
  return objectType == "*MEM" || objectType == "*SAVF";
}

// Files only; the name must already be cut to its final length.
int StoreIbmFile(std::string_view name, std::uint32_t size, std::string_view date) {
  DirEntry entry;
  entry.name.assign(name);
  entry.size = size;
  entry.date.assign(Cut(date, kMaxText));
  StoreFile(entry);
  return 1;
}

}  // namespace

// PROFILE  EXEC     V         72          5          1 2/21/95 12:30:00 VMUSR1
// name, type, record format, record length, records, blocks, date, time, ...
int ParseIbmVmLine(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  // The file name starts at the very first byte: a leading blank gives an
  // empty file name, the way the server's column layout reads.
  std::size_t p = 0;
  const std::string_view fileName = TokenAt(s, p);
  p = SkipWhitespace(s, p + fileName.size());
  const std::string_view fileType = TokenAt(s, p);
  p = SkipToken(s, SkipWhitespace(s, p + fileType.size()));  // record format

  std::string name;
  name.append(Cut(fileName, kMaxVmName)).append(".").append(Cut(fileType, kMaxVmName));
  name.resize(std::min(name.size(), kMaxVmName));
  if (FileHiddenByFilter(name)) return 0;

  p = SkipWhitespace(s, p);
  const std::string_view recordLength = TokenAt(s, p);
  p = SkipWhitespace(s, p + recordLength.size());
  const std::string_view recordCount = TokenAt(s, p);
  p = SkipToken(s, SkipWhitespace(s, p + recordCount.size()));  // blocks

  // Date and time keep the server's own spacing between them.
  const std::size_t dateStart = SkipWhitespace(s, p);
  const std::size_t dateEnd = SkipToken(s, SkipWhitespace(s, SkipToken(s, dateStart)));
  const std::string_view date = TrimTrailingWhitespace(s.substr(dateStart, dateEnd - dateStart));

  const std::uint64_t size = LeadingNumber(recordLength) * LeadingNumber(recordCount);
  return StoreIbmFile(name, ToSize(size), date);
}

// With the current path USER.WORK the server lists
// USER.WORK.DATA.SET1
// and the name is what follows the path and its one separator.
int ParseMvs2Line(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  const int tree = App().listing.tree == 1 ? 1 : 0;
  const std::size_t prefix = App().trees[tree].path.length() + 1;
  // A line no longer than the path and its separator holds no name.
  if (prefix >= s.size()) return 0;

  const std::string_view name = Cut(TokenAt(s, prefix), kMaxText);
  if (name.empty()) return 0;
  if (FileHiddenByFilter(name)) return 0;
  return StoreIbmFile(name, 0, {});
}

// Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname
// WRK001 3380   1996/03/12  1   15  FB      80  6160  PS  DATA.SET
// Migrated                                                OLD.DATA
int ParseMvs3Line(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));
  if (StartsWithNoCase(s, "VOLUME")) return 0;

  // A line that ends in blanks has no last token and so no name.
  const std::string_view name = Cut(s.substr(LastTokenStart(s)), kMaxText);
  if (name.empty()) return 0;
  if (FileHiddenByFilter(name)) return 0;

  std::size_t p = SkipWhitespace(s, 0);
  p = SkipWhitespace(s, SkipToken(s, p));  // volume
  p = SkipWhitespace(s, SkipToken(s, p));  // unit
  return StoreIbmFile(name, 0, TokenAt(s, p));
}

// QSYS  4096  03/12/96 10:00:00 MYFILE.MBR1 *MEM
// Only members and save files are shown; libraries, files and programs
// (*LIB, *FILE, *PGM) are not.
int ParseAs400Line(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s =
      TrimTrailingWhitespace(std::string_view(line, static_cast<std::size_t>(length)));

  const std::size_t typeStart = LastTokenStart(s);
  if (!IsMemberOrSaveFile(s.substr(typeStart))) return 0;
  if (typeStart == 0) return 0;

  const std::string_view beforeType = TrimTrailingWhitespace(s.substr(0, typeStart));
  const std::string_view name = Cut(beforeType.substr(LastTokenStart(beforeType)), kMaxText);
  if (name.empty()) return 0;
  if (FileHiddenByFilter(name)) return 0;

  const std::size_t p = SkipWhitespace(s, SkipToken(s, SkipWhitespace(s, 0)));
  return StoreIbmFile(name, ToSize(LeadingNumber(TokenAt(s, p))), {});
}

// QSYS  4096  03/12/96 10:00:00 *MEM MYFILE.MBR1
// The newer server puts the object type before the name.
int ParseAs400v3Line(char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s =
      TrimTrailingWhitespace(std::string_view(line, static_cast<std::size_t>(length)));

  const std::size_t nameStart = LastTokenStart(s);
  const std::string_view name = Cut(s.substr(nameStart), kMaxText);
  if (name.empty()) return 0;

  const std::string_view beforeName = TrimTrailingWhitespace(s.substr(0, nameStart));
  const std::size_t typeStart = LastTokenStart(beforeName);
  if (!IsMemberOrSaveFile(beforeName.substr(typeStart))) return 0;
  if (typeStart == 0) return 0;
  if (FileHiddenByFilter(name)) return 0;
  return StoreIbmFile(name, 0, {});
}

}  // namespace trelvo
