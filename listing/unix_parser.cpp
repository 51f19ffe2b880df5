// Long listings in the `ls -l` style (UNIX, ULTRIX, AIX and every type
// without a parser of its own). Only the space character separates fields:
// a tab belongs to the field it is in.
//
//   drwxr-xr-x   2 smith  users      512 Feb 10 09:00 docs
//   lrwxrwxrwx   1 root   root         7 Mar  3  1996 bin -> usr/bin
//   -rw-r--r--   1 smith  users    12345 Jan  5 10:30 my notes.txt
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

std::string_view Text(const char* line, int from, int to) {
  return std::string_view(line + from, static_cast<std::size_t>(to - from));
}

bool IsTotalLine(const char* line, int length) {
  return length >= 5 && std::memcmp(line, "total", 5) == 0;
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

int StoreUnixFile(ListingRun& run, const char* line, int length, int p) {
  std::string_view name = Cut(Text(line, p, length));
  if (FileHiddenByFilter(run, name)) return 0;

  // The date is fields 6 to 8 with the server's spacing kept, found from the
  // name backwards; the size is field 5 before them. On a short line the
  // scans stop at the end of field 1, which is never a date or a size.
  //   -rw-r--r--   1 smith  users    12345 Jan  5 10:30 my notes.txt
  int attributesEnd = 0;
  while (attributesEnd < length && line[attributesEnd] != ' ') ++attributesEnd;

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

  DirEntry entry;
  entry.name = name;
  entry.size = LeadingNumber(Text(line, sizeStart, sizeEnd));
  entry.date = Text(line, dateStart, dateEnd);
  entry.attributes = Text(line, 0, attributesEnd);
  StoreFile(run, entry);
  return 1;
}

}  // namespace

int ParseUnixLine(ListingRun& run, char* line, int length) {
  if (line == nullptr || length <= 0) return 0;
  if (IsTotalLine(line, length)) return 0;
  const char type = line[0];
  if (type != '-' && type != 'd' && type != 'l') return 0;

  const int p = SkipFieldsBeforeName(line, length);
  if (type == 'd') {
    StoreFolder(run, Cut(Text(line, p, length)), false);
    return 1;
  }
  if (type == 'l') {
    // Whatever a link points to, it is offered as a folder.
    StoreFolder(run, Cut(LinkName(line, length, p)), true);
    return 1;
  }
  return StoreUnixFile(run, line, length, p);
}

}  // namespace trelvo
