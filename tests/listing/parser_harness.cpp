/*
 * Drives parsers for the tests in two ways: line by line through a run that the harness owns for
 * each test, and whole listings fed through ListLine into tree 0. Both read their inputs from
 * tests/listing/data. Single-line feeds copy each line into a heap buffer of exact size with a NUL
 * at the end. Table rows are read in line and expectation pairs, and each row is checked against
 * tree 0 on fresh state. Golden checks print tree 0 as text and compare it with an expected file
 * byte for byte.
 */
#include "parser_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "model/host_types.h"
#include "model/program_state.h"
#include "listing/listing_store.h"

namespace trelvo::test {
namespace {

// Data files are found under the source directory, not the working directory. A file that fails to
// open fails the test, but the stream is still returned and then reads nothing.
std::ifstream OpenData(const std::string& file) {
  std::ifstream in(std::string(TRELVO_SOURCE_DIR) + "/tests/listing/data/" + file);
  EXPECT_TRUE(in) << file;
  return in;
}

// Holds one run into tree 0's listing, built when the object is made, and the test it belongs to.
struct HarnessRun {
  const ::testing::TestInfo* test = nullptr;
  TreeListingSink sink{App().trees[0]};
  ListingRun run{HOST_UNIX, sink};
};
// Lives across tests; Feed replaces it once the current test differs from the recorded one.
std::unique_ptr<HarnessRun> harnessRun;

// Prints folders as "D|name|link" and then files as "F|name|size|date|attributes", each line ended
// by '\n'. The expected file must therefore end with a newline.
std::string ListThrough(int hostType, const std::string& file) {
  std::ifstream in = OpenData(file);
  TreeListingSink sink(App().trees[0]);
  ListingRun run(hostType, sink);
  run.listingTemplate = App().currentTemplate;
  std::string line;
  while (std::getline(in, line)) ListLine(&run, line.data(), static_cast<int>(line.size()));

  std::ostringstream out;
  const TreeListing& l = App().trees[0].listing;
  for (std::size_t i = 0; i < l.folderNames.size(); ++i)
    out << "D|" << l.folderNames[i] << "|" << l.folderLinks[i] << "\n";
  for (std::size_t i = 0; i < l.fileNames.size(); ++i)
    out << "F|" << l.fileNames[i] << "|" << l.fileSizes[i] << "|" << l.fileDates[i] << "|"
        << l.fileAttributes[i] << "\n";
  return out.str();
}

std::string ReadExpected(const std::string& file) {
  std::ifstream in = OpenData(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int Feed(ListingRun& run, Parser parser, std::string_view line) {
  auto buffer = std::make_unique<char[]>(line.size() + 1);
  line.copy(buffer.get(), line.size());
  buffer[line.size()] = '\0';
  return parser(run, buffer.get(), static_cast<int>(line.size()));
}

int Feed(Parser parser, std::string_view line) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // A new run is made when none exists or the test changed. NewListing copies the old owner, so
  // the current test is recorded afterwards.
  if (!harnessRun || harnessRun->test != test) {
    NewListing();
    harnessRun->test = test;
  }
  // The template is refreshed on every feed, so a SetCurrentTemplate between two lines applies to
  // the next one.
  harnessRun->run.listingTemplate = App().currentTemplate;
  return Feed(harnessRun->run, parser, line);
}

void NewListing() {
  // Keeps the recorded test, so a NewListing call inside a test does not make the next Feed
  // replace the run again.
  const ::testing::TestInfo* test = harnessRun ? harnessRun->test : nullptr;
  harnessRun = std::make_unique<HarnessRun>();
  harnessRun->test = test;
}

// While waiting for a listing line, it skips comments and takes "@ " lines as the server. After a
// listing line, the very next line is taken as its "= " expectation, whatever it starts with.
std::vector<LineCase> ReadLineCases(const char* file) {
  std::ifstream in = OpenData(file);
  std::vector<LineCase> cases;
  std::string server;
  std::string text;
  bool haveLine = false;
  LineCase row;
  while (std::getline(in, text)) {
    if (!haveLine && (text == "#" || text.rfind("# ", 0) == 0)) continue;
    if (!haveLine && text.rfind("@ ", 0) == 0) {
      server = text.substr(2);
      continue;
    }
    if (!haveLine) {
      EXPECT_NE(text.rfind("= ", 0), 0u) << file << ": an expectation without its line: " << text;
      row = LineCase{server, text, {}};
      haveLine = true;
      continue;
    }
    EXPECT_EQ(text.rfind("= ", 0), 0u) << file << ": no expectation after " << row.line;
    // The min guards a line shorter than two characters, which then gives empty text instead of
    // throwing.
    row.expected = text.substr(std::min<std::size_t>(2, text.size()));
    cases.push_back(row);
    haveLine = false;
  }
  // Catches a file that ends right after a listing line.
  EXPECT_FALSE(haveLine) << file << ": no expectation after " << row.line;
  EXPECT_FALSE(cases.empty()) << file;
  return cases;
}

namespace {

// "F|a||x" gives {"F","a","","x"}, text with no bar gives one part, and a trailing bar gives an
// empty last part.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

// A failed assertion ends this row only.
void ExpectLineCase(Parser parser, const LineCase& row) {
  // Fresh state, the path USER.WORK and a new run for every row, so nothing a parser carries
  // passes from one row to the next.
  ResetAppState(2);
  App().trees[0].path = "USER.WORK";
  NewListing();
  const int taken = Feed(parser, row.line);
  const TreeListing& l = App().trees[0].listing;
  const std::vector<std::string> want = SplitBars(row.expected);
  if (want[0] == "skip") {
    EXPECT_EQ(taken, 0);
    EXPECT_TRUE(l.folderNames.empty());
    EXPECT_TRUE(l.fileNames.empty());
    return;
  }
  // A failed ASSERT returns from this function only, so the remaining rows are still checked.
  ASSERT_GE(want.size(), 2u) << row.expected;
  EXPECT_EQ(taken, 1);
  if (want[0] == "D" || want[0] == "L") {
    EXPECT_TRUE(l.fileNames.empty());
    ASSERT_EQ(l.folderNames.size(), 1u);
    EXPECT_EQ(l.folderNames[0], want[1]);
    EXPECT_EQ(l.folderLinks[0], want[0] == "L" ? "Y" : "N");
    return;
  }
  ASSERT_EQ(want[0], "F") << row.expected;
  EXPECT_TRUE(l.folderNames.empty());
  ASSERT_EQ(l.fileNames.size(), 1u);
  EXPECT_EQ(l.fileNames[0], want[1]);
  // Size, date and attributes are compared only when the row gives them.
  if (want.size() > 2) {
    EXPECT_EQ(l.fileSizes[0], want[2]);
  }
  if (want.size() > 3) {
    EXPECT_EQ(l.fileDates[0], want[3]);
  }
  if (want.size() > 4) {
    EXPECT_EQ(l.fileAttributes[0], want[4]);
  }
}

}  // namespace

void ExpectLineCases(Parser parser, const char* file) {
  for (const LineCase& row : ReadLineCases(file)) {
    SCOPED_TRACE(std::string(file) + " [" + row.server + "] " + row.line);
    ExpectLineCase(parser, row);
  }
}

void ExpectGoldenListing(const GoldenListing& golden) {
  SCOPED_TRACE(golden.listing);
  // The expected file is read whole and compared with the printed listing as one string.
  EXPECT_EQ(ListThrough(golden.hostType, golden.listing), ReadExpected(golden.expected));
}

}  // namespace trelvo::test
