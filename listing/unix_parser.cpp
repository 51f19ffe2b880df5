// Long listings in the `ls -l` style (UNIX, ULTRIX, AIX and every type
// without a parser of its own). Only the space character separates fields:
// a tab belongs to the field it is in.
//
//   drwxr-xr-x   2 smith  users      512 Feb 10 09:00 docs
//   lrwxrwxrwx   1 root   root         7 Mar  3  1996 bin -> usr/bin
//   -rw-r--r--   1 smith  users    12345 Jan  5 10:30 my notes.txt
//
// Servers in the field leave columns out or print more of them, so the name
// is found after the date, and the date by its shape, not by counting fields:
//   -rw-r--r--   1 smith       12345 Jan  5 10:30 no group column
//   drwxr-xr-x   1 Administrator Domain Users   0 Oct 14 10:59 .metadata
//   -rw-r--r--   1 ftp  ftp   1234 2005-06-07 21:22 numeric date
//   -------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit
//   crw-rw-rw-   1 root   tty      5,   0 Feb 10 09:00 tty
// A line without any date takes the name after the size; a line whose date
// has a shape not known here is read by the field count.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "listing/listing_store.h"
#include "listing/parsers.h"
#include "listing/tokens.h"

namespace trelvo {
namespace {

using namespace listing;

constexpr int kFieldsBeforeName = 8;
constexpr int kDateFields = 3;
// Where the date starts in the standard layout (the sixth field).
constexpr int kStandardDateField = 5;
// The date may start no earlier than the third field: type and permissions,
// and a size (or a link count) before it.
constexpr int kEarliestDateField = 2;
// Owner and group names of several words push the date right; a date is
// looked for among this many fields.
constexpr int kMaxFields = 16;

std::string_view Text(const char* line, int from, int to) {
  return std::string_view(line + from, static_cast<std::size_t>(to - from));
}

bool IsTotalLine(const char* line, int length) {
  return length >= 5 && std::memcmp(line, "total", 5) == 0;
}

bool IsHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool IsAsciiLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The leading fields of a line, split at runs of spaces as far as needed.
struct Fields {
  int start[kMaxFields];
  int end[kMaxFields];
  int count = 0;
  std::string_view line;

  std::string_view operator[](int i) const {
    return line.substr(static_cast<std::size_t>(start[i]),
                       static_cast<std::size_t>(end[i] - start[i]));
  }
};

// Splits fields until `f` holds `upTo` of them or the line ends. Works on
// locals: this loop runs over most bytes of every line.
void SplitFields(Fields& f, int upTo) {
  const char* const text = f.line.data();
  const int length = static_cast<int>(f.line.size());
  int count = f.count;
  int p = count > 0 ? f.end[count - 1] : 0;
  while (count < upTo) {
    while (p < length && text[p] == ' ') ++p;
    if (p >= length) break;
    const int start = p;
    while (p < length && text[p] != ' ') ++p;
    f.start[count] = start;
    f.end[count] = p;
    ++count;
  }
  f.count = count;
}

// Attributes are the first field, but a link count glued to it is not part
// of them: -rw-r--r--+1 gives -rw-r--r--+.
std::string_view AttributesOf(std::string_view field) {
  if (field.size() <= 10 || !LooksLikePermissions(field)) return field;
  std::size_t end = 10;
  while (end < field.size() && (field[end] == '+' || field[end] == '@' || field[end] == '.')) ++end;
  if (end < field.size() && IsAllDigits(field.substr(end))) return field.substr(0, end);
  return field;
}

// Jan, Okt, mars, févr., Mär, янв, 10月: letters of any script, no digits
// except a count before a non-ASCII month word.
bool LooksLikeMonthName(std::string_view s) {
  if (s.size() < 2 || s.size() > 16) return false;
  std::size_t i = DigitRun(s, 0);
  if (i > 2 || (i > 0 && (i == s.size() || !IsHighByte(s[i])))) return false;
  bool letter = false;
  for (; i < s.size(); ++i) {
    if (IsAsciiLetter(s[i]) || IsHighByte(s[i])) {
      letter = true;
    } else if (s[i] != '.') {
      return false;
    }
  }
  return letter;
}

// 5, 05, 12., 08, (followed by the year), 25日. Sets `comma` for 08,
bool LooksLikeDay(std::string_view s, bool& comma) {
  const std::size_t digits = DigitRun(s, 0);
  if (digits < 1 || digits > 2) return false;
  const int day = digits == 1 ? s[0] - '0' : (s[0] - '0') * 10 + (s[1] - '0');
  if (day < 1 || day > 31) return false;
  const std::string_view rest = s.substr(digits);
  comma = rest == ",";
  if (rest.empty() || rest == "." || comma) return true;
  for (char c : rest)
    if (!IsHighByte(c)) return false;
  return true;
}

bool IsTimeZone(std::string_view s) {
  return s.size() == 5 && (s[0] == '+' || s[0] == '-') && IsAllDigits(s.substr(1));
}

// The number of fields a date starting at field `i` takes, 0 when none
// starts there:
//   Jan  5 10:30 | Mar  3  1996 | 12. Okt 10:30 | Oct 08, 2002 09:47
//   09-26 2000 | 09-26 13:45 | 2005-06-07 21:22 | 2005-06-07 21:22:33.5 +0200
//   1999/10/12 17:12 | 24-04-2003 17:12 | 2004.07.15 | 01-jun-99
int DateFieldsAt(Fields& f, int i) {
  SplitFields(f, std::min(i + 3, kMaxFields));
  const int left = f.count - i;
  if (left < 1) return 0;
  const std::string_view first = f[i];
  bool comma = false;
  if (left >= 3 && LooksLikeMonthName(first) && LooksLikeDay(f[i + 1], comma)) {
    const std::string_view third = f[i + 2];
    if (LooksLikeTime(third)) return 3;
    if (!LooksLikeYear(third)) return 0;
    if (!comma) return 3;
    SplitFields(f, std::min(i + 4, kMaxFields));
    return f.count > i + 3 && LooksLikeTime(f[i + 3]) ? 4 : 3;
  }
  if (left >= 3 && LooksLikeDay(first, comma) && !comma && LooksLikeMonthName(f[i + 1])) {
    const std::string_view third = f[i + 2];
    return LooksLikeTime(third) || LooksLikeYear(third) ? 3 : 0;
  }
  const int groups = NumericDateGroups(first);
  if (groups == 0) return 0;
  if (left >= 2 && LooksLikeTime(f[i + 1])) return left >= 3 && IsTimeZone(f[i + 2]) ? 3 : 2;
  if (groups == 2) return left >= 2 && LooksLikeYear(f[i + 1]) ? 2 : 0;
  return 1;
}

struct DateSpan {
  int first = -1;  // field index, -1 when no date was found
  int fields = 0;
};

// The date of the standard layout is taken where the standard layout has
// it; otherwise the first date from the left, so that a name that looks like
// a date stays a name.
DateSpan LocateUnixDate(Fields& f) {
  if (int n = DateFieldsAt(f, kStandardDateField);
      n > 0 && LooksLikeMonthName(f[kStandardDateField]))
    return {kStandardDateField, n};
  for (int i = kEarliestDateField; i < f.count; ++i) {
    if (int n = DateFieldsAt(f, i); n > 0) return {i, n};
  }
  return {};
}

// The size is the field before the date. A group name long enough to reach
// the size column has the size glued to its end: staffgroup12345.
std::uint64_t SizeBeforeDate(std::string_view field) {
  std::size_t digits = 0;
  while (digits < field.size() && IsDigit(field[field.size() - 1 - digits])) ++digits;
  if (digits > 0 && digits < field.size() && !IsDigit(field[0]))
    return ListedSize(field.substr(field.size() - digits));
  return ListedSize(field);
}

// Start of the name: after eight fields, each a run of non-spaces and then a
// run of spaces. `length` when the line has fewer fields.
int SkipFieldsBeforeName(const char* line, int length) {
  int p = 0;
  for (int field = 0; field < kFieldsBeforeName; ++field) {
    while (p < length && line[p] != ' ') ++p;
    while (p < length && line[p] == ' ') ++p;
  }
  return p;
}

// A line without a date: type, link count, owner, perhaps a group, the size
// and the name.
//   -rw-r--r--   1 ftp      ftp          1234 readme.txt
// Taken only when the date columns of the standard layout hold no digit, so
// that a line whose date has an unknown shape is read by the field count.
int NameAfterSizeWithoutDate(const Fields& f) {
  if (f.count < 5 || !LooksLikePermissions(f[0]) || !IsAllDigits(f[1])) return -1;
  for (int i = kStandardDateField; i < kStandardDateField + kDateFields && i < f.count; ++i)
    for (char c : f[i])
      if (IsDigit(c)) return -1;
  // The size is followed by at least one field of the name.
  for (int i = std::min(4, f.count - 2); i >= 3; --i)
    if (IsAllDigits(f[i])) return i + 1;
  return -1;
}

// The name of a link without its target. The line is split at its last
// arrow, so a name holding an arrow of its own stays whole.
//   lrwxrwxrwx 1 root root 7 Mar  3  1996 bin -> usr/bin
std::string_view LinkName(const char* line, int length, int p) {
  for (int i = length - 1; i > p + 1; --i) {
    if (line[i] != '>' || line[i - 1] != '-') continue;
    int end = i - 1;
    while (end > p && line[end - 1] == ' ') --end;
    return Text(line, p, end);
  }
  return Text(line, p, length);
}

// Date and size by the field count: fields 6 to 8 with the server's spacing
// kept, found from the name backwards, and field 5 before them. On a short
// line the scans stop at the end of field 1, which is never a date or a size.
//   -rw-r--r--   1 smith  users    12345 Jan  5 10:30 my notes.txt
void DateAndSizeByCount(const char* line, int p, int attributesEnd, DirEntry& entry) {
  int dateEnd = p;
  while (dateEnd > attributesEnd && line[dateEnd - 1] == ' ') --dateEnd;
  int sizeEnd = dateEnd;
  for (int field = 0; field < kDateFields; ++field) {
    while (sizeEnd > attributesEnd && line[sizeEnd - 1] != ' ') --sizeEnd;
    while (sizeEnd > attributesEnd && line[sizeEnd - 1] == ' ') --sizeEnd;
  }
  int dateStart = sizeEnd;
  while (dateStart < dateEnd && line[dateStart] == ' ') ++dateStart;
  int sizeStart = sizeEnd;
  while (sizeStart > attributesEnd && line[sizeStart - 1] != ' ') --sizeStart;
  entry.size = ListedSize(Text(line, sizeStart, sizeEnd));
  entry.date = Text(line, dateStart, dateEnd);
}

}  // namespace

int ParseUnixLine(ListingRun& run, char* line, int length) {
  if (line == nullptr || length <= 0) return 0;
  if (IsTotalLine(line, length)) return 0;
  const char type = line[0];
  const bool listedType = type == '-' || type == 'd' || type == 'l';
  const bool otherType = type == 'b' || type == 'c' || type == 'p' || type == 's';
  if (!listedType && !otherType) return 0;

  Fields fields;
  fields.line = std::string_view(line, static_cast<std::size_t>(length));
  SplitFields(fields, 1);
  // Devices, pipes and sockets are files here; their first field must look
  // like a permission string, so that a message starting with one of their
  // letters is not taken for an entry.
  if (otherType && !LooksLikePermissions(fields[0])) return 0;

  const DateSpan date = LocateUnixDate(fields);
  const int nameField =
      date.first >= 0 ? date.first + date.fields : NameAfterSizeWithoutDate(fields);
  int p = -1;
  if (nameField >= 0) {
    // The name starts after the spaces that end the last field before it.
    p = fields.end[nameField - 1];
    while (p < length && line[p] == ' ') ++p;
  }
  const bool byCount = p < 0;
  if (byCount) p = SkipFieldsBeforeName(line, length);

  if (type == 'd') {
    StoreFolder(run, Cut(Text(line, p, length)), false);
    return 1;
  }
  if (type == 'l') {
    // Whatever a link points to, it is offered as a folder.
    StoreFolder(run, Cut(LinkName(line, length, p)), true);
    return 1;
  }

  std::string_view name = Cut(Text(line, p, length));
  if (FileHiddenByFilter(run, name)) return 0;

  DirEntry entry;
  entry.name = name;
  const std::string_view first = fields.count > 0 ? fields[0] : std::string_view();
  entry.attributes = AttributesOf(first);
  if (byCount) {
    DateAndSizeByCount(line, p, fields.count > 0 ? fields.end[0] : 0, entry);
  } else if (date.first >= 0) {
    const int last = date.first + date.fields - 1;
    entry.date = Text(line, fields.start[date.first], fields.end[last]);
    // A device lists its major and minor numbers where the size stands.
    if (type != 'b' && type != 'c') entry.size = SizeBeforeDate(fields[date.first - 1]);
  } else {
    entry.size = ListedSize(fields[nameField - 1]);
  }
  StoreFile(run, entry);
  return 1;
}

}  // namespace trelvo
