// Random bytes and whitespace through every parser: nothing may crash, read
// outside the line or leave the folder and file arrays out of step.
#include <random>

#include "model/host_types.h"
#include "listing/template_parser.h"
#include "listing_fixture.h"
#include "parser_harness.h"

namespace trelvo::test {
namespace {

std::string RandomLine(std::mt19937& random) {
  // Mostly the bytes listings are made of, so that lines get deep into the
  // parsers, with any byte now and then.
  static const std::string kAlphabet =
      "    \t\t-dlrwx.;:[]()<>/,0123456789 DIRTotalFile IDSize:Owner:Revised:JANMARPM *MEM%"
      "bcps+@ Oct, *STMF *DIR JOB VV.MM Name";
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

// The real lines of the field tables, cut, with blanks, tabs and bytes
// changed, fields doubled or dropped, through every host type: the paths
// that find dates, member and job lines and file-system types by their shape.
std::string Mutate(std::string line, std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> anyByte(0, 255);
  for (int edit = 0; edit < 3 && !line.empty(); ++edit) {
    std::uniform_int_distribution<std::size_t> at(0, line.size() - 1);
    const std::size_t i = at(random);
    switch (kind(random)) {
      case 0:
        line.resize(i);
        break;
      case 1:
        line[i] = ' ';
        break;
      case 2:
        line[i] = '\t';
        break;
      case 3:
        line[i] = static_cast<char>(anyByte(random));
        break;
      case 4:
        line.insert(i, line.substr(i, 12));
        break;
      default:
        line.erase(i, line.find(' ', i) == std::string::npos ? 1 : line.find(' ', i) - i);
        break;
    }
  }
  return line;
}

TEST_F(ListingTest, MutatedFieldLinesThroughEveryHostTypeDoNotCrash) {
  std::vector<std::string> real;
  for (const char* file :
       {"unix_field.lines", "mvs_field.lines", "as400_field.lines", "os2_field.lines"})
    for (const LineCase& row : ReadLineCases(file)) real.push_back(row.line);
  std::vector<int> types;
  for (int code = 0; code < kBuiltinHostTypes; ++code) types.push_back(code);
  types.push_back(HOST_TEMPLATE);
  std::mt19937 random(20261214);
  for (int type : types) {
    ResetAppState(1);
    App().trees[0].path = "USER.WORK";
    SetCurrentTemplate("/%p%3x%s%3d%9n,total,Dir");
    std::vector<std::string> lines;
    for (int round = 0; round < 4; ++round)
      for (const std::string& line : real) lines.push_back(Mutate(line, random));
    Feed(type, lines);
    const TreeListing& l = Listing();
    ASSERT_EQ(l.folderNames.size(), l.folderLinks.size()) << "host type " << type;
    ASSERT_EQ(l.fileNames.size(), l.fileSizes.size()) << "host type " << type;
    ASSERT_EQ(l.fileNames.size(), l.fileDates.size()) << "host type " << type;
    ASSERT_EQ(l.fileNames.size(), l.fileAttributes.size()) << "host type " << type;
  }
}

}  // namespace
}  // namespace trelvo::test
