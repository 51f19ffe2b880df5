/*
 * Reads MLSD and MLST fact lines of the form "facts name" into directory entries, and records for
 * each session handle whether machine listing may be used. ReadMachineLine splits the facts from
 * the name at the first space and fills Facts from the recognised fact names. It then classifies
 * the type and turns size, modify time and UNIX mode into display text; any malformed part makes
 * it return the entry without setting its kind. ParseMachineLine passes the result to the run's
 * sink and counts unreadable lines, so RunListing can fall back to LIST. The per-handle Choice map
 * holds the allowance and a give-up flag, and UsesMachineListing also needs the server to offer
 * MLST.
 */
#include "listing/machine_listing.h"

#include <ctime>
#include <limits>
#include <map>

#include "engine_interface/ftp_engine.h"
#include "listing/tokens.h"
#include "model/seams.h"

namespace trelvo {

namespace {

using listing::Cut;
using Kind = MachineEntry::Kind;
using Size = decltype(DirEntry::size);

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only `a` is folded, so `upper` must already be in capitals: ("Type", "TYPE") matches, ("TYPE",
// "Type") does not.
bool EqualsNoCase(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != upper[i]) return false;
  return true;
}

bool StartsNoCase(std::string_view s, std::string_view upper) {
  return s.size() >= upper.size() && EqualsNoCase(s.substr(0, upper.size()), upper);
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// No overflow check: ReadTime passes at most four digits, already checked by AllDigits.
int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// What one line's facts say, before they become an entry.
struct Facts {
  // Views into the line's fact text; empty when the fact is absent or has an empty value.
  std::string_view type;
  std::string_view size;
  std::string_view modify;
  std::string_view perm;
  std::string_view mode;
};

// The facts the program reads; the others (unique, sizd, UNIX.uid, lang...)
// are passed over once they are seen to be well formed.
struct FactRow {
  std::string_view name;  // in capitals
  std::string_view Facts::*value;
};
constexpr FactRow kFactRows[] = {
    {"TYPE", &Facts::type}, {"SIZE", &Facts::size},      {"MODIFY", &Facts::modify},
    {"PERM", &Facts::perm}, {"UNIX.MODE", &Facts::mode},
};

// Splits "name=value;name=value;" into `facts`; false when a fact has no
// name, no "=" or no ";" after it.
bool ReadFacts(std::string_view text, Facts& facts) {
  // "size=12;type=file;" yields size "12" and type "file". Text must end in ';', so "type=file"
  // alone fails. A fact named twice keeps its later value.
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    if (end == std::string_view::npos) return false;
    const std::string_view fact = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t equals = fact.find('=');
    // An empty value ("perm=;") is accepted; an empty name ("=x;") is not.
    if (equals == 0 || equals == std::string_view::npos) return false;
    const std::string_view name = fact.substr(0, equals);
    for (const FactRow& row : kFactRows)
      if (EqualsNoCase(name, row.name)) facts.*row.value = fact.substr(equals + 1);
  }
  return true;
}

// dir, file, cdir, pdir and the UNIX links; other types the RFC allows
// ("OS.unix=chr-13/29", a device) are files, as in LIST listings. No type
// fact: a file.
bool KindOf(std::string_view type, Kind& kind) {
  struct TypeRow {
    std::string_view value;  // in capitals
    bool prefix;
    Kind kind;
  };
  static constexpr TypeRow kTypes[] = {
      {"FILE", false, Kind::kFile},         {"DIR", false, Kind::kFolder},
      {"CDIR", false, Kind::kSkipped},      {"PDIR", false, Kind::kSkipped},
      {"OS.UNIX=SLINK", true, Kind::kLink}, {"OS.UNIX=SYMLINK", true, Kind::kLink},
      {"OS.", true, Kind::kFile},
  };
  if (type.empty()) {
    kind = Kind::kFile;
    return true;
  }
  // Rows are tried in order, so the slink and symlink prefixes must stay ahead of the general
  // "OS." row. A type matching no row makes the line unreadable.
  for (const TypeRow& row : kTypes) {
    if (row.prefix ? StartsNoCase(type, row.value) : EqualsNoCase(type, row.value)) {
      kind = row.kind;
      return true;
    }
  }
  return false;
}

// YYYYMMDDHHMMSS[.sss] in UTC, shown in local time as "2024-01-05 11:30".
bool ReadTime(std::string_view text, std::string& shown, std::optional<std::int64_t>& exact) {
  // Fraction digits are checked but then dropped: "20240105113000.5" keeps whole seconds, and a
  // bare trailing dot fails.
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos && !AllDigits(text.substr(dot + 1))) return false;
  const std::string_view whole = text.substr(0, dot);
  if (whole.size() != 14 || !AllDigits(whole)) return false;
  std::tm utc{};
  utc.tm_year = Number(whole.substr(0, 4)) - 1900;
  utc.tm_mon = Number(whole.substr(4, 2)) - 1;
  utc.tm_mday = Number(whole.substr(6, 2));
  utc.tm_hour = Number(whole.substr(8, 2));
  utc.tm_min = Number(whole.substr(10, 2));
  utc.tm_sec = Number(whole.substr(12, 2));
  // A second of 60 admits a leap second. Day 31 is accepted in every month, and timegm normalises
  // it, so Feb 31 becomes a date in March.
  if (utc.tm_mon < 0 || utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 ||
      utc.tm_hour > 23 || utc.tm_min > 59 || utc.tm_sec > 60)
    return false;
  const std::time_t when = timegm(&utc);
  std::tm local{};
  if (!localtime_r(&when, &local)) return false;
  char text16[32];
  if (std::strftime(text16, sizeof text16, "%Y-%m-%d %H:%M", &local) == 0) return false;
  shown = text16;
  // Seconds since the epoch, for callers that need the exact time.
  exact = static_cast<std::int64_t>(when);
  return true;
}

// 0644, 644, 0o644 (Python servers), 4755: as `ls -l` shows it, with the
// entry's type first.
bool ReadMode(std::string_view text, Kind kind, std::string& shown) {
  if (StartsNoCase(text, "0O")) text.remove_prefix(2);
  // At most five digits once "0o" is stripped, e.g. "04755".
  if (text.empty() || text.size() > 5) return false;
  unsigned mode = 0;
  for (char c : text) {
    if (c < '0' || c > '7') return false;
    mode = mode * 8 + static_cast<unsigned>(c - '0');
  }
  // Five digits could reach 077777; only the twelve permission bits are accepted.
  if (mode > 07777) return false;
  shown = kind == Kind::kFolder ? "d" : kind == Kind::kLink ? "l" : "-";
  static constexpr char kLetters[] = "rwxrwxrwx";
  // 0644 is 110 100 100 in binary, giving "-rw-r--r--" after the type letter.
  for (int bit = 0; bit < 9; ++bit) shown += (mode >> (8 - bit)) & 1 ? kLetters[bit] : '-';
  // setuid, setgid and sticky show in the execute places.
  const struct {
    unsigned bit;
    std::size_t at;
    char set, bare;
  } specials[] = {{04000, 3, 's', 'S'}, {02000, 6, 's', 'S'}, {01000, 9, 't', 'T'}};
  for (const auto& s : specials)
    if (mode & s.bit) shown[s.at] = shown[s.at] == '-' ? s.bare : s.set;
  return true;
}

Size ReadSize(std::string_view digits) {
  constexpr Size kMax = std::numeric_limits<Size>::max();
  Size value = 0;
  for (char c : digits) {
    const auto digit = static_cast<Size>(c - '0');
    // Saturates: while value ≤ (kMax - digit) / 10, value * 10 + digit cannot pass kMax; otherwise
    // the size stays at kMax.
    value = value > (kMax - digit) / 10 ? kMax : static_cast<Size>(value * 10 + digit);
  }
  return value;
}

struct Choice {
  bool allowed = true;
  bool gaveUp = false;
};

// Per session handle; handles are not reused while the program runs, and
// each connect sets its entry afresh.
std::map<FtpHandle, Choice>& Choices() {
  static std::map<FtpHandle, Choice> choices;
  return choices;
}

}  // namespace

MachineEntry ReadMachineLine(std::string_view line) {
  MachineEntry out;
  const std::size_t space = line.find(' ');
  // A line with no space, or nothing after its space, has no name. A line starting with a space
  // has empty facts and reads as a file.
  if (space == std::string_view::npos || space + 1 == line.size()) return out;
  Facts facts;
  Kind kind = Kind::kFile;
  if (!ReadFacts(line.substr(0, space), facts) || !KindOf(facts.type, kind)) return out;
  DirEntry& e = out.entry;
  if (!facts.size.empty()) {
    if (!AllDigits(facts.size)) return out;
    e.size = ReadSize(facts.size);
  }
  if (!facts.modify.empty() && !ReadTime(facts.modify, e.date, out.modified)) return out;
  if (!facts.mode.empty()) {
    if (!ReadMode(facts.mode, kind, e.attributes)) return out;
  } else {
    e.attributes = Cut(facts.perm);
  }
  // The name is the text after the first space, so spaces inside a name do not split it.
  e.name = Cut(line.substr(space + 1));
  // Links are folders here and reach the sink through StoreFolder with their link flag.
  e.isFolder = kind == Kind::kFolder || kind == Kind::kLink;
  e.isLink = kind == Kind::kLink;
  out.kind = kind;
  return out;
}

int ParseMachineLine(ListingRun& run, char* line, int length) {
  if (!line || length <= 0) return 0;
  const MachineEntry m = ReadMachineLine(std::string_view(line, static_cast<std::size_t>(length)));
  switch (m.kind) {
    case Kind::kUnreadable:
      // Only unreadable lines are counted; cdir and pdir entries and hidden files are skipped
      // without counting.
      ++run.unreadMachineLines;
      return 0;
    case Kind::kSkipped:
      return 0;
    case Kind::kFolder:
    case Kind::kLink:
      StoreFolder(run, m.entry.name, m.kind == Kind::kLink);
      return 1;
    case Kind::kFile:
      if (FileHiddenByFilter(run, m.entry.name)) return 0;
      StoreFile(run, m.entry);
      return 1;
  }
  return 0;
}

bool MachineListingAllowed(FtpHandle handle) {
  const auto it = Choices().find(handle);
  // A handle with no entry may use machine listing.
  return it == Choices().end() || (it->second.allowed && !it->second.gaveUp);
}

bool UsesMachineListing(FtpHandle handle) {
  return MachineListingAllowed(handle) && Seams().engine &&
         Seams().engine->ftp_features(handle).mlst;
}

void SetMachineListingAllowed(FtpHandle handle, bool allowed) {
  // Resets gaveUp, so a fresh connect on this handle may try MLSD again.
  Choices()[handle] = Choice{allowed, false};
}

// operator[] creates an allowed entry first when the handle has none.
void GiveUpMachineListing(FtpHandle handle) { Choices()[handle].gaveUp = true; }

// The FTP syntax-error and not-implemented reply codes count as refusal; any other error leaves
// the session on MLSD.
bool RefusedMachineListing(int result) {
  return result == 500 || result == 501 || result == 502 || result == 504;
}

}  // namespace trelvo
