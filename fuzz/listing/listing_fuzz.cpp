// Listings of every host type through the line dispatcher.
// Byte 0 picks the host type (the 21 built-in codes, the template, and
// MLSD lines),
// byte 1 the options (bit 0 partial display, bit 1 capture every entry,
// bit 2 look for one name, bit 3 the UCX requested folder as the path), the
// rest is the listing, split at LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/host_types.h"
#include "model/program_state.h"
#include "listing/listing_store.h"
#include "listing/template_parser.h"

namespace {

constexpr int kPicks = trelvo::kBuiltinHostTypes + 2;

int HostTypeFor(std::uint8_t b) {
  int pick = b % kPicks;
  return pick == trelvo::kBuiltinHostTypes  ? trelvo::HOST_TEMPLATE
         : pick > trelvo::kBuiltinHostTypes ? trelvo::HOST_UNIX
                                            : pick;
}

void Feed(const std::uint8_t* data, std::size_t size, trelvo::ListingRun& run) {
  std::vector<char> line;
  std::size_t start = 0;
  while (start <= size) {
    std::size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    line.assign(data + start, data + end);
    line.push_back('\0');
    trelvo::ListLine(&run, line.data(), static_cast<int>(end - start));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static trelvo::Tree tree;
  tree = trelvo::Tree{};
  tree.path = data[1] & 8 ? "SYS$SYSDEVICE:[SMITH]" : "USER.WORK";
  if (data[1] & 1) {
    tree.optionBits = trelvo::kOptionPartial;
    tree.wildcards = "*.* -A*.*";
  }
  trelvo::TreeListingSink treeSink(tree);
  trelvo::EntryLookupSink lookup(data[1] & 4 ? "FOO.TXT;1" : nullptr,
                                 std::string(tree.path.view()));
  const bool capture = data[1] & 6;
  trelvo::ListingRun run(HostTypeFor(data[0]),
                         capture ? static_cast<trelvo::ListingSink&>(lookup) : treeSink);
  run.machineListing = data[0] % kPicks == kPicks - 1;
  run.listingTemplate = trelvo::ReadTemplateDefinition("/%p%3x%s%3d%n,total").listingTemplate;
  {
    trelvo::FolderBatch batch(tree.listing);
    Feed(data + 2, size - 2, run);
    // A listing ends with a blank line; multi-line entries finish there.
    char end[1] = {'\0'};
    trelvo::ListLine(&run, end, 0);
  }
  return 0;
}
