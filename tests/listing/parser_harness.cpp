#include "parser_harness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/host_types.h"
#include "app/session_model.h"
#include "listing/listing_store.h"

namespace trelvo::test {
namespace {

std::ifstream OpenData(const std::string& file) {
  std::ifstream in(std::string(TRELVO_SOURCE_DIR) + "/tests/listing/data/" + file);
  EXPECT_TRUE(in) << file;
  return in;
}

struct HarnessRun {
  const ::testing::TestInfo* test = nullptr;
  TreeListingSink sink{App().trees[0]};
  ListingRun run{HOST_UNIX, sink};
};
std::unique_ptr<HarnessRun> harnessRun;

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
  if (!harnessRun || harnessRun->test != test) {
    NewListing();
    harnessRun->test = test;
  }
  harnessRun->run.listingTemplate = App().currentTemplate;
  return Feed(harnessRun->run, parser, line);
}

void NewListing() {
  const ::testing::TestInfo* test = harnessRun ? harnessRun->test : nullptr;
  harnessRun = std::make_unique<HarnessRun>();
  harnessRun->test = test;
}

void ExpectGoldenListing(const GoldenListing& golden) {
  SCOPED_TRACE(golden.listing);
  EXPECT_EQ(ListThrough(golden.hostType, golden.listing), ReadExpected(golden.expected));
}

}  // namespace trelvo::test
