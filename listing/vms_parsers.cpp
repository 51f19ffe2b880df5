// Listings of VMS FTP servers. Names carry a version (";1"), folders are
// files whose name holds ".DIR", sizes are 512-byte blocks and protections
// are groups of the letters R, W, E and D.
//
// UCX version 1 lists each entry over several lines, ended by a blank line.
// The other servers list one entry per line, except that a name too long for
// its column stands alone and the rest of the entry follows on the next line:
//   A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;1
//                                 2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "listing/listing_store.h"
#include "listing/parsers.h"
#include "listing/tokens.h"

namespace trelvo {
namespace {

using namespace listing;

constexpr std::size_t kUcx1EntryMax = 2047;
constexpr std::uint32_t kBlockSize = 512;
constexpr int kHostUcx2 = 12;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "FOO.DIR;1" and "NOTES.DIRECTORY;1" both name the folder before ".DIR".
bool CutFolderName(std::string_view& name) {
  std::size_t dir = name.find(".DIR");
  if (dir == std::string_view::npos) return false;
  name = name.substr(0, dir);
  return true;
}

// One protection group: the letters among its first four characters go to
// fixed places, R-W-E-D. A group ends at ',' or ')' so that a short group
// never takes letters from the one after it.
//   (RWED,RWED,RE,)  ->  the third group RE gives R-E-
void FillProtectionGroup(std::string& attributes, int slot, std::string_view group) {
  static constexpr std::string_view kLetters = "RWED";
  for (std::size_t i = 0; i < group.size() && i < 4; ++i) {
    if (group[i] == ',' || group[i] == ')') return;
    std::size_t place = kLetters.find(group[i]);
    if (place != std::string_view::npos)
      attributes[static_cast<std::size_t>(slot) * 4 + place] = group[i];
  }
}

std::string EmptyProtection() { return std::string(12, '-'); }

// "RWED,RWED,RE,)" after its '(': the three slots take the first three groups.
std::string ProtectionFromList(std::string_view list) {
  std::string attributes = EmptyProtection();
  for (int slot = 0; slot < 3; ++slot) {
    if (slot > 0) {
      std::size_t comma = list.find(',');
      if (comma == std::string_view::npos) break;
      list = list.substr(comma + 1);
    }
    FillProtectionGroup(attributes, slot, list);
  }
  return attributes;
}

// A forward reader over one entry's text.
class Cursor {
 public:
  explicit Cursor(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  std::string_view Rest() const { return AtEnd() ? std::string_view() : text_.substr(at_); }

  void SkipWhitespace() { at_ = listing::SkipWhitespace(text_, at_); }
  std::string_view Token() {
    const std::size_t start = at_;
    at_ = SkipToken(text_, at_);
    return text_.substr(start, at_ - start);
  }
  void SkipOne() {
    if (!AtEnd()) ++at_;
  }
  void SkipChar(char c) {
    if (!AtEnd() && text_[at_] == c) ++at_;
  }
  // The leading digits, and the one character after them ("2/3" leaves "3").
  std::uint64_t Number() {
    std::uint64_t value = 0;
    while (!AtEnd() && text_[at_] >= '0' && text_[at_] <= '9') {
      value = SaturatingAdd(SaturatingMultiply(value, 10),
                            static_cast<std::uint64_t>(text_[at_] - '0'));
      ++at_;
    }
    SkipOne();
    return value;
  }
  // `tokens` tokens with the whitespace between them; the character after
  // the last one is consumed.
  std::string_view Date(int tokens) {
    std::size_t start = at_;
    std::size_t end = at_;
    for (int i = 0; i < tokens; ++i) {
      if (i > 0) SkipWhitespace();
      if (AtEnd()) break;
      Token();
      end = at_;
    }
    SkipOne();
    return text_.substr(start, end - start);
  }
  // The protection after the date or owner: "(RWED,RWED,RE,)".
  std::string Protection() {
    SkipWhitespace();
    SkipChar('(');
    return ProtectionFromList(Rest());
  }

 private:
  std::string_view text_;
  std::size_t at_;
};

std::uint64_t BlocksToBytes(std::uint64_t blocks) { return SaturatingMultiply(blocks, kBlockSize); }

bool StoreFolderNamed(ListingRun& run, std::string_view name) {
  if (!CutFolderName(name)) return false;
  StoreFolder(run, Cut(name), false);
  return true;
}

// --- UCX version 1 -----------------------------------------------------------
//
//   Directory SYS$SYSDEVICE:[SMITH]
//
//   FOO.TXT;1                     File ID:  (1234,5,0)
//   Size:            2/3          Owner:    [SMITH]
//   Revised:   15-MAR-1996 10:23:45.12 (1)
//   File protection:    System:RWED, Owner:RWED, Group:RE, World:
//
//   Total of 1 file, 2/3 blocks.

bool IsRequestedFolder(const ListingRun& run, std::string_view folder) {
  std::string_view path = run.sink.folderPath();
  return folder == path.substr(0, folder.size());
}

// Text after the n-th occurrence of `label`; empty when there are fewer.
std::string_view AfterLabel(std::string_view text, std::string_view label, int occurrence = 1) {
  std::size_t at = 0;
  for (int i = 0; i < occurrence; ++i) {
    std::size_t found = text.find(label, at);
    if (found == std::string_view::npos) return {};
    at = found + label.size();
  }
  return text.substr(at);
}

int FinishUcx1Entry(ListingRun& run) {
  std::string& text = run.carry.vmsEntryText;
  Cursor cursor(text);
  cursor.SkipWhitespace();
  std::string_view name = cursor.Token();
  const std::string_view details = cursor.Rest();

  if (StoreFolderNamed(run, name)) {
    text.clear();
    return 1;
  }
  name = Cut(name);
  if (FileHiddenByFilter(run, name)) {
    text.clear();
    return 0;
  }

  DirEntry entry;
  entry.name = name;
  if (std::string_view revised = AfterLabel(details, "Revised:"); !revised.empty()) {
    Cursor date(revised);
    date.SkipWhitespace();
    entry.date = date.Date(2);
  }
  if (std::string_view size = AfterLabel(details, "Size:"); !size.empty()) {
    Cursor blocks(size);
    blocks.SkipWhitespace();
    entry.size = BlocksToBytes(blocks.Number());
  }
  // The first "Owner:" is the owner line; the second is in the protection.
  entry.attributes = EmptyProtection();
  FillProtectionGroup(entry.attributes, 0, AfterLabel(details, "Owner:", 2));
  FillProtectionGroup(entry.attributes, 1, AfterLabel(details, "Group:"));
  FillProtectionGroup(entry.attributes, 2, AfterLabel(details, "World:"));
  StoreFile(run, entry);
  text.clear();
  return 0;
}

// --- One entry per line --------------------------------------------------------

// Joins a wrapped name with its continuation in the held line. False when the
// line is a name alone that waits for its continuation.
//
// The caller clears the in-requested-folder flag before every listing; these
// listings cover one folder only, so the flag is raised by the first line
// and a name still held from an earlier listing is dropped, not joined.
bool HoldLine(ListingRun& run, std::string_view line, bool oneCharMayFollow) {
  ParserCarryOver& control = run.carry;
  if (!control.vmsInRequestedFolder) {
    control.vmsInRequestedFolder = 1;
    control.wrappedLine = 0;
  }
  if (control.wrappedLine) {
    control.wrappedLine = 0;
    // Some servers start the continuation with the size at the left
    // margin; it must not run into the name.
    //   A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;1
    //   245  10-FEB-1996 09:00 [SMITH] (RWED,RWED,R,R)
    if (!line.empty() && !IsWhitespace(line.front())) control.heldLine.push_back(' ');
    control.heldLine.append(line);
    return true;
  }
  control.heldLine.assign(line);
  Cursor cursor(line);
  std::string_view token = cursor.Token();
  const std::size_t after = line.size() - token.size();
  const bool alone = !token.empty() && (after == 0 || (oneCharMayFollow && after == 1));
  if (!alone) return true;
  control.wrappedLine = 1;
  control.heldLine.resize(token.size());
  return false;
}

// The held line's name and a cursor just after it; a folder is stored here.
// Returns 0 or 1 for the caller to return, or -1 to go on with a file.
int TakeName(ListingRun& run, std::string_view& name, Cursor& cursor) {
  cursor.SkipWhitespace();
  name = cursor.Token();
  cursor.SkipOne();
  if (StoreFolderNamed(run, name)) return 1;
  name = Cut(name);
  if (FileHiddenByFilter(run, name)) return 0;
  return -1;
}

// Holds or joins the line, then stores the entry it completes: a folder by
// its name, or a file whose fields `readFields` takes from the text after it.
template <typename ReadFields>
int TakeOneLineEntry(ListingRun& run, std::string_view line, bool oneCharMayFollow,
                     ReadFields readFields) {
  if (!HoldLine(run, line, oneCharMayFollow)) return 1;
  Cursor cursor(run.carry.heldLine);
  std::string_view name;
  if (int taken = TakeName(run, name, cursor); taken >= 0) return taken;

  DirEntry entry;
  entry.name = name;
  readFields(cursor, entry);
  StoreFile(run, entry);
  return 1;
}

// "Total of 3 files, 6 blocks." after each folder, and after the last of
// several folders "Grand total of 2 directories, 7 files, 500 blocks."
bool IsTotalLine(std::string_view line) {
  return StartsWith(line, "Total of") || StartsWith(line, "Grand total of");
}

// "Directory USER1:[SMITH]" headers hold a device and folder.
bool IsFolderHeader(std::string_view line) { return Contains(line, ":["); }

// The header alone, for servers whose entry lines may hold ":[" themselves.
bool IsDirectoryHeader(std::string_view line) {
  return StartsWith(line, "Directory ") && IsFolderHeader(line);
}

}  // namespace

int ParseVmsUcx1Line(ListingRun& run, char* line, int length) {
  std::string& text = run.carry.vmsEntryText;
  if (line == nullptr || length <= 0) {
    if (text.empty()) return 0;
    return FinishUcx1Entry(run);
  }
  const std::string_view view(line, static_cast<std::size_t>(length));
  if (StartsWith(view, "Total of ") || StartsWith(view, "Grand total of ")) return 0;
  ParserCarryOver& control = run.carry;
  if (StartsWith(view, "Directory ")) {
    Cursor folder(view, 10);
    folder.SkipWhitespace();
    control.vmsInRequestedFolder = IsRequestedFolder(run, folder.Token()) ? 1 : 0;
    // A new folder begins: an entry left open before it (a listing that
    // ended or was aborted mid-entry) belongs to no folder asked for.
    text.clear();
    return 0;
  }
  if (!control.vmsInRequestedFolder) return 0;
  // Entry texts are kept to their buffer's width; what does not fit is cut.
  const std::size_t room = kUcx1EntryMax - text.size();
  if (room > 0) {
    text.append(view.substr(0, room - 1));
    text.push_back(' ');
  }
  return 1;
}

// MultiNet:      FOO.TXT;1     2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)
// UCX version 2: FOO.TXT;1   2/3   15-MAR-1996 10:23:45  (RWED,RWED,RE,)
int ParseVmsOneLine(ListingRun& run, char* line, int length, int hostType) {
  if (line == nullptr || length <= 0) return 0;
  const std::string_view view(line, static_cast<std::size_t>(length));
  // "%RMS-E-FNF, file not found" and the like.
  if (IsTotalLine(view) || IsFolderHeader(view) || Contains(view, "%RMS")) return 0;
  return TakeOneLineEntry(run, view, false, [hostType](Cursor& cursor, DirEntry& entry) {
    cursor.SkipWhitespace();
    entry.size = BlocksToBytes(cursor.Number());
    if (hostType == kHostUcx2) {
      if (!cursor.AtEnd()) cursor.Token();  // the allocation after "2/"
      cursor.SkipWhitespace();
      entry.date = cursor.Date(1);
    } else {
      cursor.SkipWhitespace();
      entry.date = cursor.Date(2);
    }
    cursor.SkipWhitespace();
    cursor.Token();  // MultiNet: the owner; UCX version 2: the time
    entry.attributes = cursor.Protection();
  });
}

// FOO.TXT;1  1234  2/3  15-MAR-1996 10:23 (RWED,RWED,RE,)
// A Fusion name alone on its line is followed by one padding character.
// Headers and totals, which a listing of several folders holds, are no
// entries.
int ParseVmsFusionLine(ListingRun& run, char* line, int length) {
  if (line == nullptr || length <= 0) return 0;
  const std::string_view view(line, static_cast<std::size_t>(length));
  if (IsTotalLine(view) || IsDirectoryHeader(view)) return 0;
  return TakeOneLineEntry(run, view, true, [](Cursor& cursor, DirEntry& entry) {
    cursor.SkipWhitespace();
    cursor.Token();
    cursor.SkipWhitespace();
    entry.size = BlocksToBytes(cursor.Number());
    cursor.Token();
    cursor.SkipWhitespace();
    entry.date = cursor.Date(2);
    entry.attributes = cursor.Protection();
  });
}

// FOO.TXT;1   15-MAR-1996 10:23   1024/3   (RWED,RWED,RE,)
// Wollongong lists the size as it is, not in blocks.
int ParseVmsWollongongLine(ListingRun& run, char* line, int length) {
  if (line == nullptr || length <= 0) return 0;
  const std::string_view view(line, static_cast<std::size_t>(length));
  if (IsTotalLine(view) || IsFolderHeader(view)) return 0;
  return TakeOneLineEntry(run, view, false, [](Cursor& cursor, DirEntry& entry) {
    cursor.SkipWhitespace();
    entry.date = cursor.Date(2);
    cursor.SkipWhitespace();
    entry.size = cursor.Number();
    cursor.Token();
    entry.attributes = cursor.Protection();
  });
}

// FOO.TXT;1    2  15-MAR-1996 10:23
// Process Software lists no protection.
int ParseVmsProcessLine(ListingRun& run, char* line, int length) {
  if (line == nullptr || length <= 0) return 0;
  const std::string_view view(line, static_cast<std::size_t>(length));
  if (IsTotalLine(view) || IsFolderHeader(view)) return 0;
  return TakeOneLineEntry(run, view, false, [](Cursor& cursor, DirEntry& entry) {
    cursor.SkipWhitespace();
    entry.size = BlocksToBytes(cursor.Number());
    cursor.SkipWhitespace();
    entry.date = cursor.Date(2);
  });
}

}  // namespace trelvo
