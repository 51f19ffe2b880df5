// Listing parsers for the IBM host servers: VM, MVS (versions 2, 3 and 4)
// and AS/400. None of them lists folders: every accepted line is a file, and
// the folder structure comes from the navigation rules (a VM minidisk or an
// MVS qualifier is one level).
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
#include "listing/tokens.h"

namespace trelvo {
namespace {

using namespace listing;

constexpr std::size_t kMaxVmName = 127;  // file name, '.', file type

std::uint32_t ToSize(std::uint64_t value) {
  return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

bool IsMemberOrSaveFile(std::string_view objectType) {
  return objectType == "*MEM" || objectType == "*SAVF";
}

// Files only; the name must already be cut to its final length.
int StoreIbmFile(ListingRun& run, std::string_view name, std::uint32_t size,
                 std::string_view date) {
  DirEntry entry;
  entry.name.assign(name);
  entry.size = size;
  entry.date.assign(Cut(date));
  StoreFile(run, entry);
  return 1;
}

}  // namespace

// PROFILE  EXEC     V         72          5          1 2/21/95 12:30:00 VMUSR1
// name, type, record format, record length, records, blocks, date, time, ...
int ParseIbmVmLine(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  // The file name starts at the very first byte: a leading blank gives an
  // empty file name, the way the server's column layout reads.
  std::size_t p = 0;
  const std::string_view fileName = NextToken(s, p);
  const std::string_view fileType = NextToken(s, p);
  p = SkipToken(s, p);  // record format

  std::string name;
  name.append(Cut(fileName, kMaxVmName)).append(".").append(Cut(fileType, kMaxVmName));
  name.resize(std::min(name.size(), kMaxVmName));
  if (FileHiddenByFilter(run, name)) return 0;

  p = SkipWhitespace(s, p);
  const std::string_view recordLength = NextToken(s, p);
  const std::string_view recordCount = NextToken(s, p);
  p = SkipToken(s, p);  // blocks

  // Date and time keep the server's own spacing between them.
  const std::size_t dateStart = SkipWhitespace(s, p);
  const std::size_t dateEnd = SkipToken(s, SkipWhitespace(s, SkipToken(s, dateStart)));
  const std::string_view date = TrimTrailingWhitespace(s.substr(dateStart, dateEnd - dateStart));

  const std::uint64_t size = std::uint64_t{LeadingNumber(recordLength)} * LeadingNumber(recordCount);
  return StoreIbmFile(run, name, ToSize(size), date);
}

// With the current path USER.WORK the server lists
// USER.WORK.DATA.SET1
// and the name is what follows the path and its one separator.
int ParseMvs2Line(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));

  const std::size_t prefix = run.sink.folderPath().size() + 1;
  // A line no longer than the path and its separator holds no name.
  if (prefix >= s.size()) return 0;

  const std::string_view name = Cut(TokenAt(s, prefix));
  if (name.empty()) return 0;
  if (FileHiddenByFilter(run, name)) return 0;
  return StoreIbmFile(run, name, 0, {});
}

// Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname
// WRK001 3380   1996/03/12  1   15  FB      80  6160  PS  DATA.SET
// Migrated                                                OLD.DATA
int ParseMvs3Line(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));
  if (StartsWithNoCase(s, "VOLUME")) return 0;

  // A line that ends in blanks has no last token and so no name.
  const std::string_view name = Cut(s.substr(LastTokenStart(s)));
  if (name.empty()) return 0;
  if (FileHiddenByFilter(run, name)) return 0;

  std::size_t p = SkipWhitespace(s, 0);
  p = SkipWhitespace(s, SkipToken(s, p));  // volume
  p = SkipWhitespace(s, SkipToken(s, p));  // unit
  return StoreIbmFile(run, name, 0, TokenAt(s, p));
}

// QSYS  4096  03/12/96 10:00:00 MYFILE.MBR1 *MEM
// Only members and save files are shown; libraries, files and programs
// (*LIB, *FILE, *PGM) are not.
int ParseAs400Line(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s =
      TrimTrailingWhitespace(std::string_view(line, static_cast<std::size_t>(length)));

  const std::size_t typeStart = LastTokenStart(s);
  if (!IsMemberOrSaveFile(s.substr(typeStart))) return 0;
  if (typeStart == 0) return 0;

  const std::string_view beforeType = TrimTrailingWhitespace(s.substr(0, typeStart));
  const std::string_view name = Cut(beforeType.substr(LastTokenStart(beforeType)));
  if (name.empty()) return 0;
  if (FileHiddenByFilter(run, name)) return 0;

  const std::size_t p = SkipWhitespace(s, SkipToken(s, SkipWhitespace(s, 0)));
  return StoreIbmFile(run, name, LeadingNumber(TokenAt(s, p)), {});
}

// QSYS  4096  03/12/96 10:00:00 *MEM MYFILE.MBR1
// The newer server puts the object type before the name.
int ParseAs400v3Line(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s =
      TrimTrailingWhitespace(std::string_view(line, static_cast<std::size_t>(length)));

  const std::size_t nameStart = LastTokenStart(s);
  const std::string_view name = Cut(s.substr(nameStart));
  if (name.empty()) return 0;

  const std::string_view beforeName = TrimTrailingWhitespace(s.substr(0, nameStart));
  const std::size_t typeStart = LastTokenStart(beforeName);
  if (!IsMemberOrSaveFile(beforeName.substr(typeStart))) return 0;
  if (typeStart == 0) return 0;
  if (FileHiddenByFilter(run, name)) return 0;
  return StoreIbmFile(run, name, 0, {});
}

}  // namespace trelvo
