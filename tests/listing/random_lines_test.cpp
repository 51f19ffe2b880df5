// Random bytes and whitespace through every parser: nothing may crash, read
// outside the line or leave the folder and file arrays out of step.
#include <random>

#include "app/host_types.h"
#include "listing/template_parser.h"
#include "listing_fixture.h"

namespace trelvo::test {
namespace {

std::string RandomLine(std::mt19937& random) {
  // Mostly the bytes listings are made of, so that lines get deep into the
  // parsers, with any byte now and then.
  static const std::string kAlphabet =
      "    \t\t-dlrwx.;:[]()<>/,0123456789 DIRTotalFile IDSize:Owner:Revised:JANMARPM *MEM%";
  std::uniform_int_distribution<int> length(0, 120);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(kAlphabet.size()) - 1);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> chance(0, 9);
  std::string line(static_cast<std::size_t>(length(random)), ' ');
  for (char& c : line)
    c = static_cast<char>(chance(random) == 0 ? anyByte(random) : kAlphabet[pick(random)]);
  return line;
}

TEST_F(ListingTest, RandomLinesThroughEveryHostTypeDoNotCrash) {
  std::vector<int> types;
  for (int code = 0; code < kBuiltinHostTypes; ++code) types.push_back(code);
  types.push_back(HOST_TEMPLATE);
  std::mt19937 random(20240611);
  for (int type : types) {
    for (int round = 0; round < 3; ++round) {
      ResetAppState(1);
      App().trees[0].path = "USER.WORK";
      App().trees[0].optionBits = round == 1 ? 8 : 0;
      App().trees[0].wildcards = "*.* -A*";
      SetCurrentTemplate("/%p%3x%s%3d%9n,total,Dir");
      std::vector<std::string> lines;
      for (int i = 0; i < 300; ++i) lines.push_back(RandomLine(random));
      EntryLookupSink lookup(nullptr);
      Feed(type, lines, round == 2 ? &lookup : nullptr);
      const TreeListing& l = Listing();
      ASSERT_EQ(l.folderNames.size(), l.folderLinks.size()) << "host type " << type;
      ASSERT_EQ(l.fileNames.size(), l.fileSizes.size()) << "host type " << type;
      ASSERT_EQ(l.fileNames.size(), l.fileDates.size()) << "host type " << type;
      ASSERT_EQ(l.fileNames.size(), l.fileAttributes.size()) << "host type " << type;
      for (std::size_t i = 1; i < l.folderNames.size(); ++i)
        ASSERT_LE(l.folderNames[i - 1], l.folderNames[i]) << "host type " << type;
    }
  }
}

}  // namespace
}  // namespace trelvo::test
