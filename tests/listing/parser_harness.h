// What the parser tests share: feeding one line to a parser, and whole-listing
// checks against files in tests/listing/data/, where a listing goes line by
// line through ListLine and what tree 0 then holds, written out one entry a
// line, must equal the listing's expected file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_run.h"

namespace trelvo::test {

using Parser = int (*)(ListingRun& run, char* line, int length);

// Hands the parser a heap copy of exactly length + 1 bytes, so that a read
// past the terminating NUL is caught by the address sanitizer.
int Feed(ListingRun& run, Parser parser, std::string_view line);
// The same within the harness's own run into tree 0 of App(), read with the
// current template. What a parser carries from line to line lasts until
// NewListing() or the end of the test.
int Feed(Parser parser, std::string_view line);
void NewListing();

struct GoldenListing {
  int hostType;
  const char* listing;   // file name in tests/listing/data/
  const char* expected;  // likewise
};

// Tables of real listing lines, files in tests/listing/data/ named *.lines:
//   @ the kind of server the rows below come from
//   <a listing line, exactly as the server prints it>
//   = F|name|size[|date[|attributes]]   a file
//   = D|name                            a folder
//   = L|name                            a link, offered as a folder
//   = skip                              nothing is stored, the parser returns 0
// Lines starting with "# " are comments. Each row is fed alone into a fresh
// tree 0 whose path is USER.WORK.
struct LineCase {
  std::string server;
  std::string line;
  std::string expected;
};
std::vector<LineCase> ReadLineCases(const char* file);
void ExpectLineCases(Parser parser, const char* file);

// Lists `golden.listing` as `golden.hostType` into tree 0, which the caller
// has set up, and expects it to match `golden.expected`.
void ExpectGoldenListing(const GoldenListing& golden);

}  // namespace trelvo::test
