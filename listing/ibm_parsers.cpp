// Listing parsers for the IBM host servers: VM, MVS (versions 2, 3 and 4)
// and AS/400. Their native listings hold no folders: every accepted line is
// a file, and the folder structure comes from the navigation rules (a VM
// minidisk or an MVS qualifier is one level). Folders come only from the
// UNIX-style and integrated-file-system lines the same servers send.
//
// The line is NUL-terminated at `length` but may hold NUL bytes before it, so
// everything here works on a string_view of exactly `length` bytes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/program_state.h"
#include "listing/listing_store.h"
#include "listing/parsers.h"
#include "listing/tokens.h"

namespace trelvo {
namespace {

using namespace listing;

constexpr std::size_t kMaxVmName = 127;  // file name, '.', file type

bool IsMemberOrSaveFile(std::string_view objectType) {
  return objectType == "*MEM" || objectType == "*SAVF";
}

// Files only; the name must already be cut to its final length.
int StoreIbmFile(ListingRun& run, std::string_view name, std::uint64_t size,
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

  const std::uint64_t size =
      SaturatingMultiply(LeadingNumber(recordLength), LeadingNumber(recordCount));
  return StoreIbmFile(run, name, size, date);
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

namespace {

// A member of a partitioned data set with its statistics:
//   MEMBER1   01.01 2001/05/10 2001/05/10 13:45    10    10     0 USER1
// name, version.modification, created, changed date and time, sizes, user.
bool IsMemberWithStatistics(std::string_view version, std::string_view created) {
  return version.size() == 5 && IsDigit(version[0]) && IsDigit(version[1]) && version[2] == '.' &&
         IsDigit(version[3]) && IsDigit(version[4]) && NumericDateGroups(created) == 3;
}

bool IsHexField(std::string_view s, std::size_t width) {
  if (s.size() != width) return false;
  for (char c : s)
    if (!IsDigit(c) && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

// A member of a load library: name, size and TTR in hexadecimal, ...
//   IEFBR14   000008   00000F          00 FO             RN RU   31  ANY
bool IsLoadModule(std::string_view size, std::string_view ttr) {
  return IsHexField(size, 6) && IsHexField(ttr, 6);
}

// JOB01234, TSU00042, STC00007, or J0123456 once JES numbers pass 99,999.
bool IsJobId(std::string_view s) {
  if (s.size() == 8 &&
      (s.substr(0, 3) == "JOB" || s.substr(0, 3) == "TSU" || s.substr(0, 3) == "STC"))
    return IsAllDigits(s.substr(3));
  return s.size() == 8 && (s[0] == 'J' || s[0] == 'T' || s[0] == 'S') && IsAllDigits(s.substr(1));
}

//  Name     VV.MM   Created       Changed      Size  Init   Mod   Id
//  Name      Size     TTR   Alias-of AC --------- Attributes ---------
// JOBNAME  JOBID    OWNER    STATUS CLASS
// total 24          (before the lines of a z/OS UNIX folder)
bool IsMvsHeading(std::string_view first, std::string_view second) {
  if (first == "Name" && (second == "VV.MM" || second == "Size")) return true;
  if (first == "JOBNAME" && second == "JOBID") return true;
  return first == "total" && IsAllDigits(second);
}

// The referred date of a data set: 1996/03/12, or **NONE** for one never
// referred to. Migrated and tape data sets have words there
// ("Migrated", "Not Direct Access Device"), which are no date.
bool IsReferredDate(std::string_view s) {
  if (!s.empty() && s[0] == '*') return true;
  for (char c : s)
    if (IsDigit(c)) return true;
  return false;
}

}  // namespace

// Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname
// WRK001 3380   1996/03/12  1   15  FB      80  6160  PS  DATA.SET
// Migrated                                                OLD.DATA
// The same servers list the members of a partitioned data set, their jobs
// (JES) and their UNIX file system in other layouts, each recognised by its
// leading columns; everything else is a data set list.
int ParseMvs3Line(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view s(line, static_cast<std::size_t>(length));
  if (StartsWithNoCase(s, "VOLUME")) return 0;
  if (LooksLikeUnixListingLine(s)) return ParseUnixLine(run, line, length);

  std::size_t p = SkipWhitespace(s, 0);
  const std::string_view first = NextToken(s, p);
  const std::string_view second = NextToken(s, p);
  const std::size_t thirdStart = p;
  const std::string_view third = NextToken(s, p);
  if (IsMvsHeading(first, second)) return 0;

  if (IsMemberWithStatistics(second, third)) {
    const std::string_view name = Cut(first);
    if (FileHiddenByFilter(run, name)) return 0;
    // The date the member was last changed, with its time.
    const std::size_t changedStart = p;
    const std::size_t changedEnd = SkipToken(s, SkipWhitespace(s, SkipToken(s, changedStart)));
    return StoreIbmFile(run, name, 0,
                        TrimTrailingWhitespace(s.substr(changedStart, changedEnd - changedStart)));
  }
  if (IsLoadModule(second, third)) {
    const std::string_view name = Cut(first);
    if (FileHiddenByFilter(run, name)) return 0;
    return StoreIbmFile(run, name, 0, {});
  }
  // IBMUSER1 JOB05965 IBMUSER  OUTPUT A        RC=0000 3 spool files
  // A job is fetched by its id, which is unique; job names are not.
  if (IsJobId(second)) {
    const std::string_view name = Cut(second);
    if (FileHiddenByFilter(run, name)) return 0;
    return StoreIbmFile(run, name, 0, {});
  }

  // A line that ends in blanks has no last token and so no name.
  const std::size_t nameStart = LastTokenStart(s);
  const std::string_view name = Cut(s.substr(nameStart));
  if (name.empty()) return 0;
  if (FileHiddenByFilter(run, name)) return 0;
  const bool thirdIsName = thirdStart >= nameStart;
  return StoreIbmFile(run, name, 0,
                      !thirdIsName && IsReferredDate(third) ? third : std::string_view{});
}

namespace {

// The object type of an integrated file system line: *STMF, *DIR, *FLR, ...
bool LooksLikeObjectType(std::string_view token) {
  if (token.size() < 2 || token[0] != '*') return false;
  for (char c : token.substr(1))
    if (!IsDigit(c) && !(c >= 'A' && c <= 'Z')) return false;
  return true;
}

bool IsFolderType(std::string_view type) {
  return type == "*DIR" || type == "*DDIR" || type == "*FLR";
}

bool IsFileType(std::string_view type) {
  return type == "*STMF" || type == "*DSTMF" || type == "*DOC" || IsMemberOrSaveFile(type);
}

// Lines of the integrated file system, the object type before the name:
//   PGMR         12288 06/06/01 12:18:36 *STMF      read me.txt
//   QSYS         77824 02/23/00 15:09:55 *DIR       QOpenSys/
//   QGPL                                 *MEM       QRPGSRC.MBR1
// Folders end in '/' (libraries and files listed as folders too); folder
// types are folders without it. Stream files, documents, members and save
// files are files. Other objects (*PGM, *FILE and *LIB without '/') are not
// shown, as in the native listing. Returns -1 when the line has no object
// type before a name.
int ParseAs400IfsLine(ListingRun& run, std::string_view s) {
  std::size_t p = SkipWhitespace(s, 0);
  const std::string_view owner = NextToken(s, p);
  if (owner.empty() || LooksLikeObjectType(owner)) return -1;
  const std::size_t afterOwner = p;
  while (p < s.size()) {
    const std::string_view token = NextToken(s, p);
    if (!LooksLikeObjectType(token)) continue;
    std::string_view name = TrimTrailingWhitespace(s.substr(p));
    if (name.empty()) return -1;
    const bool folderMark = name.back() == '/';
    if (folderMark) name.remove_suffix(1);
    if (folderMark || IsFolderType(token)) {
      if (name.empty()) return 0;
      StoreFolder(run, Cut(name), false);
      return 1;
    }
    if (!IsFileType(token)) return 0;
    name = Cut(name);
    if (FileHiddenByFilter(run, name)) return 0;
    // Size and date stand between the owner and the type when listed.
    std::size_t q = afterOwner;
    const std::string_view sizeText = NextToken(s, q);
    const std::size_t typeStart = static_cast<std::size_t>(token.data() - s.data());
    std::string_view date;
    if (q < typeStart && sizeText.data() != token.data())
      date = TrimTrailingWhitespace(s.substr(q, typeStart - q));
    return StoreIbmFile(run, name, sizeText.data() == token.data() ? 0 : ListedSize(sizeText),
                        date);
  }
  return -1;
}

}  // namespace

// QSYS  4096  03/12/96 10:00:00 MYFILE.MBR1 *MEM
// Only members and save files are shown in this layout; libraries, files
// and programs (*LIB, *FILE, *PGM) are not. The same servers list their
// integrated file system with the type before the name, and UNIX-style.
int ParseAs400Line(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view whole(line, static_cast<std::size_t>(length));
  if (LooksLikeUnixListingLine(whole)) return ParseUnixLine(run, line, length);
  const std::string_view s = TrimTrailingWhitespace(whole);

  const std::size_t typeStart = LastTokenStart(s);
  if (!IsMemberOrSaveFile(s.substr(typeStart))) {
    const int taken = ParseAs400IfsLine(run, s);
    return taken < 0 ? 0 : taken;
  }
  if (typeStart == 0) return 0;

  const std::string_view beforeType = TrimTrailingWhitespace(s.substr(0, typeStart));
  const std::string_view name = Cut(beforeType.substr(LastTokenStart(beforeType)));
  if (name.empty()) return 0;
  if (FileHiddenByFilter(run, name)) return 0;

  const std::size_t p = SkipWhitespace(s, SkipToken(s, SkipWhitespace(s, 0)));
  return StoreIbmFile(run, name, ListedSize(TokenAt(s, p)), {});
}

// QSYS  4096  03/12/96 10:00:00 *MEM MYFILE.MBR1
// The newer server puts the object type before the name; members and save
// files are listed with size 0, other lines as the integrated file system's.
int ParseAs400v3Line(ListingRun& run, char* line, int length) {
  if (length <= 0) return 0;
  const std::string_view whole(line, static_cast<std::size_t>(length));
  if (LooksLikeUnixListingLine(whole)) return ParseUnixLine(run, line, length);
  const std::string_view s = TrimTrailingWhitespace(whole);

  const std::size_t nameStart = LastTokenStart(s);
  const std::string_view name = Cut(s.substr(nameStart));
  if (name.empty()) return 0;

  const std::string_view beforeName = TrimTrailingWhitespace(s.substr(0, nameStart));
  const std::size_t typeStart = LastTokenStart(beforeName);
  if (!IsMemberOrSaveFile(beforeName.substr(typeStart))) {
    const int taken = ParseAs400IfsLine(run, s);
    return taken < 0 ? 0 : taken;
  }
  if (typeStart == 0) return 0;
  if (FileHiddenByFilter(run, name)) return 0;
  return StoreIbmFile(run, name, 0, {});
}

}  // namespace trelvo
