// Listings of every host type through the line dispatcher.
// Byte 0 picks the host type (the 21 built-in codes and the template),
// byte 1 the options (bit 0 partial display, bit 1 capture every entry,
// bit 2 look for one name, bit 3 the UCX requested folder as the path), the
// rest is the listing, split at LF.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/host_types.h"
#include "app/session_model.h"
#include "listing/listing_store.h"
#include "listing/template_parser.h"

namespace {

int HostTypeFor(std::uint8_t b) {
  int pick = b % (trelvo::kBuiltinHostTypes + 1);
  return pick == trelvo::kBuiltinHostTypes ? trelvo::HOST_TEMPLATE : pick;
}

void Feed(const std::uint8_t* data, std::size_t size) {
  std::vector<char> line;
  std::size_t start = 0;
  while (start <= size) {
    std::size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    line.assign(data + start, data + end);
    line.push_back('\0');
    trelvo::ListLine(nullptr, line.data(), static_cast<int>(end - start));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  trelvo::ResetAppState(1);
  trelvo::AppState& app = trelvo::App();
  trelvo::Tree& tree = app.trees[0];
  tree.path = data[1] & 8 ? "SYS$SYSDEVICE:[SMITH]" : "USER.WORK";
  if (data[1] & 1) {
    tree.optionBits = 8;
    tree.wildcards = "*.* -A*.*";
  }
  trelvo::ListingControl& control = app.listing;
  if (data[1] & 2) control.captureMode = 1;
  if (data[1] & 4) {
    control.captureMode = 2;
    control.soughtName = "FOO.TXT;1";
  }
  trelvo::SetCurrentTemplate("/%p%3x%s%3d%n,total");
  control.currentHostType = HostTypeFor(data[0]);
  control.listingActive = 1;
  {
    trelvo::FolderBatch batch(0);
    Feed(data + 2, size - 2);
    // A listing ends with a blank line; multi-line entries finish there.
    char end[1] = {'\0'};
    trelvo::ListLine(nullptr, end, 0);
  }
  control.listingActive = 0;
  return 0;
}
