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

#include "listing/listing_store.h"
#include "listing/parsers.h"
#include "listing/tokens.h"

namespace trelvo {
namespace {

using namespace listing;

bool IsDirMarker(std::string_view token) { return StartsWithNoCase(token, "<DIR>"); }

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

int StoreFolderLine(ListingRun& run, std::string_view name) {
  if (name.empty() || IsDotOrDotDot(name)) return 0;
  StoreFolder(run, Cut(name), false);
  return 1;
}

// The filter sees the name as it will be stored.
int StoreFileLine(ListingRun& run, std::string_view name, std::uint64_t size, std::string_view date,
                  std::string_view attributes) {
  name = Cut(name);
  if (name.empty() || IsDotOrDotDot(name)) return 0;
  if (FileHiddenByFilter(run, name)) return 0;
  DirEntry entry;
  entry.name.assign(name);
  entry.size = size;
  entry.date.assign(Cut(date));
  entry.attributes.assign(Cut(attributes));
  StoreFile(run, entry);
  return 1;
}

}  // namespace

// drwxr-xr-x  0  03-12-96 ,10:30  Program Files
// -rw-r--r--  1234  03-12-96 ,10:30  read me.txt
// The third and fourth tokens are joined as the server splits them.
int ParseKalvenorLine(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  std::size_t p = SkipSpaces(s, 0);
  const std::string_view attributes = NextSpaceToken(s, p);
  if (attributes.empty()) return 0;
  const std::string_view sizeText = NextSpaceToken(s, p);
  const std::string_view date1 = NextSpaceToken(s, p);
  const std::string_view date2 = NextSpaceToken(s, p);
  const std::string_view date3 = NextSpaceToken(s, p);
  const std::string_view name = s.substr(p);
  if (name.empty() || IsDotOrDotDot(name)) return 0;

  if (attributes.front() == 'd') {
    // The connection manager recognises this server by a captured folder's
    // attributes.
    run.sink.folderAttributes(Cut(attributes));
    return StoreFolderLine(run, name);
  }

  std::string date;
  date.reserve(date1.size() + date2.size() + 1 + date3.size());
  date.append(date1).append(date2).append(" ").append(date3);
  return StoreFileLine(run, name, ListedSize(sizeText), date, attributes);
}

// 1234  AUTOEXEC.BAT  03-12-96  10:30
// <DIR>  DOS  03-12-96  10:30
int ParseFtpDosLine(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  std::size_t p = SkipWhitespace(s, 0);
  const std::string_view sizeOrDir = NextToken(s, p);
  const std::string_view name = NextToken(s, p);
  if (IsDirMarker(sizeOrDir)) return StoreFolderLine(run, name);

  const std::string_view date = s.substr(p);
  return StoreFileLine(run, name, ListedSize(sizeOrDir), date, {});
}

// AUTOEXEC.BAT   1234  03-12-96  10:30  A
// DOS          <DIR>  03-12-96  10:30
//         2 File(s)     1234 bytes free
int ParseDosLine(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));
  if (s.find(" File(s)") != std::string_view::npos) return 0;

  // The name is in the first column: a line that starts with a blank
  // (" Volume in drive C ...") has an empty name and is skipped.
  std::size_t p = 0;
  const std::string_view name = NextToken(s, p);
  const std::string_view sizeOrDir = NextToken(s, p);
  if (IsDirMarker(sizeOrDir)) return StoreFolderLine(run, name);

  const std::size_t dateStart = p;
  const std::size_t attributesStart = LastTokenStart(s);
  // AUTOEXEC.BAT 1234 has no date: its attributes token is the size itself,
  // which lies before the date's start.
  const std::string_view date =
      attributesStart > dateStart
          ? TrimTrailingWhitespace(s.substr(dateStart, attributesStart - dateStart))
          : std::string_view{};
  return StoreFileLine(run, name, ListedSize(sizeOrDir), date, s.substr(attributesStart));
}

//      1234      A          03-12-96   10:30  CONFIG.SYS
//         0           DIR   03-12-96   10:30  OS2
//         0      A    DIR   12-18-103  15:46  Program Files
// The name is what follows the time, spaces included, once the date is
// found after the attribute column (and a DIR column); some servers print
// the year 2003 as 103. A file without an attribute letter shifts the date
// into the attributes and takes the name as the last token.
int ParseOs2Line(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  std::size_t p = SkipWhitespace(s, 0);
  const std::string_view sizeText = NextToken(s, p);
  const std::string_view attributes = NextToken(s, p);
  std::size_t dateStart = p;
  bool folder = StartsWithNoCase(attributes, "DIR");

  // The attribute column may be followed by a DIR column.
  std::string_view third = TokenAt(s, dateStart);
  if (StartsWithNoCase(third, "DIR") && !folder) {
    folder = true;
    dateStart = SkipWhitespace(s, dateStart + third.size());
    third = TokenAt(s, dateStart);
  }
  const std::size_t timeStart = SkipWhitespace(s, dateStart + third.size());
  const std::string_view time = TokenAt(s, timeStart);
  const std::size_t dateEnd = timeStart + time.size();
  const bool dated = NumericDateGroups(third) == 3 && LooksLikeTime(time);
  const std::string_view name = dated ? TrimTrailingWhitespace(s.substr(SkipWhitespace(s, dateEnd)))
                                      : s.substr(LastTokenStart(s));
  if (folder) return StoreFolderLine(run, name);

  // Date and time keep the server's own spacing between them.
  const std::size_t shownEnd = dated ? dateEnd : SkipToken(s, SkipWhitespace(s, SkipToken(s, p)));
  const std::string_view date = TrimTrailingWhitespace(s.substr(dateStart, shownEnd - dateStart));
  return StoreFileLine(run, name, ListedSize(sizeText), date, attributes);
}

// 03-12-96  10:30AM      1234 read me.txt
// 03-12-96  10:31AM       <DIR>          Program Files
// Lists can run to hundreds of thousands of lines: the only allocations are
// the entry's own texts.
int ParseWindowsNtLine(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  std::size_t p = SkipSpaces(s, 0);
  const std::string_view day = NextSpaceToken(s, p);
  const std::string_view time = NextSpaceToken(s, p);
  const std::string_view sizeOrDir = NextSpaceToken(s, p);
  const std::string_view name = s.substr(p);
  if (name.empty() || IsDotOrDotDot(name)) return 0;
  if (IsDirMarker(sizeOrDir)) return StoreFolderLine(run, name);

  const std::string_view shownName = Cut(name);
  if (FileHiddenByFilter(run, shownName)) return 0;
  DirEntry entry;
  entry.name.assign(shownName);
  entry.size = ListedSize(sizeOrDir);
  entry.date.reserve(std::min(day.size() + 1 + time.size(), kEntryTextMax));
  entry.date.append(Cut(day)).append(" ").append(Cut(time));
  if (entry.date.size() > kEntryTextMax) entry.date.resize(kEntryTextMax);
  StoreFile(run, entry);
  return 1;
}

}  // namespace trelvo
