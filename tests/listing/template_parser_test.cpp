// User-defined templates: reading a definition, and lines through the
// template parser and the store.

#include "listing/template_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "model/program_state.h"
#include "listing/listing_store.h"
#include "listing/parsers.h"
#include "parser_harness.h"

namespace trelvo {
namespace {

using namespace std::string_view_literals;

// A definition as these tests read it: the first character is the separator ('/'), then the
// format, then comma-separated line prefixes to skip ("total").
constexpr std::string_view kMyUnix = "/%p%3x%s%3d%n,total";

// Runs one line through ParseTemplateLine using the shared harness. The tests expect 1 when the
// line stored an entry and 0 when it was skipped.
int Feed(std::string_view line) { return test::Feed(ParseTemplateLine, line); }

// The template tests only read tree 0's listing, where the harness stores each parsed line.
const TreeListing& Listing() { return App().trees[0].listing; }

class TemplateParser : public ::testing::Test {
 protected:
  // Each test starts from reset program state, so a template, wildcard or listing set by one test
  // cannot leak into the next.
  void SetUp() override { ResetAppState(2); }
};

// An entry is split at its first '=': any later '=' stays in the definition, a missing '=' leaves
// the definition empty, and a leading '=' gives an empty name.
TEST_F(TemplateParser, EntriesOfTheTemplatesValue) {
  struct Row {
    std::string_view entry;
    std::string_view name;
    std::string_view definition;
  };
  const Row rows[] = {
      {"MyUnix=/%p%3x%s%3d%n,total", "MyUnix", "/%p%3x%s%3d%n,total"},
      {"Odd=a=b", "Odd", "a=b"},
      {"NoDefinition", "NoDefinition", ""},
      {"=%n", "", "%n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.entry));
    TemplateEntry entry = SplitTemplateEntry(row.entry);
    EXPECT_EQ(entry.name, row.name);
    EXPECT_EQ(entry.definition, row.definition);
  }
}

// A first character other than '%' becomes the separator, else '/' is used. After the format, only
// the first three comma parts are kept as skip prefixes, and an empty part takes one of those
// slots, which is how "Total" is lost in the backslash row.
TEST_F(TemplateParser, Definitions) {
  struct Row {
    std::string_view definition;
    char separator;
    std::string_view format;
    std::string_view skip[3];
  };
  const Row rows[] = {
      {kMyUnix, '/', "%p%3x%s%3d%n", {"total", "", ""}},
      {"%n%3s", '/', "%n%3s", {"", "", ""}},
      {"", '/', "", {"", "", ""}},
      {"\\%d%d%s%n,Volume,Directory,,Total", '\\', "%d%d%s%n", {"Volume", "Directory", ""}},
      {"/%n,a,b,c,d,e", '/', "%n", {"a", "b", "c"}},
      {":", ':', "", {"", "", ""}},
      {"/,", '/', "", {"", "", ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.definition));
    TemplateDefinition read = ReadTemplateDefinition(row.definition);
    EXPECT_EQ(read.separator, row.separator);
    EXPECT_EQ(read.listingTemplate.format, row.format);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read.listingTemplate.skip[i], row.skip[i]);
  }

  // Longer texts are cut to their widths.
  TemplateDefinition long_ =
      ReadTemplateDefinition("/" + std::string(300, 'f') + "," + std::string(30, 'p') + ",x");
  // The format is cut to 127 bytes and each skip prefix to 20, yet the part after a cut one is
  // still read into its own slot.
  EXPECT_EQ(long_.listingTemplate.format, std::string(127, 'f'));
  EXPECT_EQ(long_.listingTemplate.skip[0], std::string(20, 'p'));
  EXPECT_EQ(long_.listingTemplate.skip[1], "x");

  // SetCurrentTemplate reads a definition into the program's current template and returns its
  // separator.
  EXPECT_EQ(SetCurrentTemplate("|%n,skip"), '|');
  EXPECT_EQ(App().currentTemplate.format, "%n");
  EXPECT_EQ(App().currentTemplate.skip[0], "skip");
}

// One row of the Lines table: the format to use, the line to feed, the expected result and the
// single entry the line should store.
struct LineRow {
  std::string_view format;
  std::string_view line;
  int result;
  bool isFolder;
  std::string_view name;
  std::uint64_t size;
  std::string_view date;
  std::string_view attributes;
};

// A letter takes one token unless a digit before it sets the count, and the tokens are joined with
// single blanks: %3d turns "Jan  5 10:30" into "Jan 5 10:30". A 'd' attributes field, or a size
// field holding <dir> in either case, makes the entry a folder.
TEST_F(TemplateParser, Lines) {
  const LineRow rows[] = {
      {"%p%3x%s%3d%n", "drwxr-xr-x 2 smith users 512 Feb 10 09:00 docs", 1, true, "docs", 0, "",
       ""},
      {"%p%3x%s%3d%n", "-rw-r--r-- 1 smith users 12345 Jan 5 10:30 notes.txt", 1, false,
       "notes.txt", 12345, "Jan 5 10:30", "-rw-r--r--"},
      // Runs of blanks and tabs separate tokens; leading blanks are skipped.
      {"%p%3x%s%3d%n", " \t-rw-r--r--  1 smith\tusers 7  Jan  5 10:30  a", 1, false, "a", 7,
       "Jan 5 10:30", "-rw-r--r--"},
      // Only the first token of a name with spaces, unless n repeats.
      {"%p%3x%s%3d%n", "-rw-r--r-- 1 smith users 1 Jan 5 10:30 my notes.txt", 1, false, "my", 1,
       "Jan 5 10:30", "-rw-r--r--"},
      {"%p%3x%s%3d%9n", "-rw-r--r-- 1 smith users 1 Jan 5 10:30 my  notes.txt", 1, false,
       "my notes.txt", 1, "Jan 5 10:30", "-rw-r--r--"},
      // A line that ends early leaves the later fields empty.
      {"%n%d%s%p", "lonely", 1, false, "lonely", 0, "", ""},
      // '0' repeats once; text between conversions is ignored; a '%' without
      // its letter ends the format.
      {"%0n and %n%", "a b c", 1, false, "a b", 0, "", ""},
      {"%d%d%s%n", "03-15-96  10:23AM       <dir>          sub", 1, true, "sub", 0,
       "03-15-96 10:23AM", ""},
      {"%d%d%s%n", "03-15-96  10:23AM         1234 a.txt", 1, false, "a.txt", 1234,
       "03-15-96 10:23AM", ""},
      // The probe that tells a Windows NT listing from a UNIX one.
      {"%n%3s", "03-15-96  10:23AM       <DIR>          sub", 1, true, "03-15-96", 0, "", ""},
      {"%n%3s", "03-15-96  10:23AM         1234 a.txt", 1, false, "03-15-96", 10, "", ""},
      {"%n%3s", "-rw-r--r-- 1 smith users 1 Jan 5 10:30 a", 1, false, "-rw-r--r--", 1, "", ""},
      // An empty name is not this parser's business: the store keeps the file.
      {"%x%n", "only", 1, false, "", 0, "", ""},
      // Size text with more than one token reads its leading digits; sizes
      // past 32 bits are kept.
      {"%2s%n", "12 34 x", 1, false, "x", 12, "", ""},
      {"%s%n", "99999999999 x", 1, false, "x", 99999999999, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.format) + " | " + std::string(row.line));
    // State is reset for each row so the listing holds only that row's entry. The format is set
    // directly, without reading a definition.
    ResetAppState(2);
    App().currentTemplate.format = row.format;
    EXPECT_EQ(Feed(row.line), row.result);
    if (row.isFolder) {
      ASSERT_EQ(Listing().folderNames.size(), 1u);
      EXPECT_EQ(Listing().folderNames[0], row.name);
      // A folder from a template line is stored with link flag "N".
      EXPECT_EQ(Listing().folderLinks[0], "N");
      EXPECT_TRUE(Listing().fileNames.empty());
      continue;
    }
    EXPECT_TRUE(Listing().folderNames.empty());
    ASSERT_EQ(Listing().fileNames.size(), 1u);
    EXPECT_EQ(Listing().fileNames[0], row.name);
    EXPECT_EQ(Listing().fileSizes[0], std::to_string(row.size));
    EXPECT_EQ(Listing().fileDates[0], row.date);
    EXPECT_EQ(Listing().fileAttributes[0], row.attributes);
  }
}

// A line is skipped when it is empty, when it starts with a skip prefix after its leading blanks
// ("totally" counts as a match), or when its name is "." or "..".
TEST_F(TemplateParser, SkippedLines) {
  SetCurrentTemplate("/%p%3x%s%3d%n,total,Volume in");
  const std::string_view lines[] = {
      "",
      "total 42",
      "   \ttotal 42",
      "totally",
      "Volume in drive C",
      "drwxr-xr-x 2 smith users 512 Feb 10 09:00 .",
      "-rw-r--r-- 1 smith users 5 Feb 10 09:00 ..",
  };
  for (std::string_view line : lines) {
    SCOPED_TRACE(std::string(line));
    EXPECT_EQ(Feed(line), 0);
  }
  EXPECT_TRUE(Listing().folderNames.empty());
  EXPECT_TRUE(Listing().fileNames.empty());
}

TEST_F(TemplateParser, FilesHiddenByWildcardsAreSkippedFoldersStay) {
  SetCurrentTemplate(kMyUnix);
  // With optionBits set to 8 and a wildcard pattern, a file whose name does not match returns 0
  // and is not stored, while a folder is kept whatever its name.
  App().trees[0].optionBits = 8;
  App().trees[0].wildcards = "*.txt";
  EXPECT_EQ(Feed("-rw-r--r-- 1 smith users 1 Jan 5 10:30 a.c"), 0);
  EXPECT_EQ(Feed("-rw-r--r-- 1 smith users 1 Jan 5 10:30 a.txt"), 1);
  EXPECT_EQ(Feed("drwxr-xr-x 2 smith users 1 Jan 5 10:30 src"), 1);
  ASSERT_EQ(Listing().fileNames.size(), 1u);
  EXPECT_EQ(Listing().fileNames[0], "a.txt");
  EXPECT_EQ(Listing().folderNames.size(), 1u);
}

TEST_F(TemplateParser, FieldsAreCutAndOddBytesStayInside) {
  // %9n takes all four words: 4 × 100 bytes plus 3 joining blanks is 403 bytes, which is cut to
  // 127.
  SetCurrentTemplate("/%9n%9d%9p%9s");
  const std::string word(100, 'w');
  Feed(word + " " + word + "\t" + word + " " + word);
  ASSERT_EQ(Listing().fileNames.size(), 1u);
  EXPECT_EQ(Listing().fileNames[0].size(), 127u);

  const std::string lines[] = {
      "-rw-r--r-- 1 smith users 12345 Jan 5 10:30 notes.txt",
      std::string("a\0b \0 <DI\0 \t\0", 13),
      std::string(600, ' '),
      std::string(600, '\0'),
  };
  // Every prefix of each line is fed under several formats, including a bare '%' and a '%9' with
  // no letter. Nothing is asserted here: the feeds only have to stay within the line.
  for (std::string_view format : {"%p%3x%s%3d%n"sv, "%9n%9s%9d%9p%9x%9n%9s"sv, "%"sv, "%9"sv}) {
    App().currentTemplate.format = format;
    for (const std::string& line : lines) {
      for (std::size_t cut = 0; cut <= line.size(); ++cut)
        Feed(std::string_view(line).substr(0, cut));
    }
  }
}

// The listing file is fed under host type 99 with the MyUnix template, which takes up to nine name
// tokens, and the stored result is compared with the expected file.
TEST_F(TemplateParser, WholeListing) {
  SetCurrentTemplate(SplitTemplateEntry("MyUnix=/%p%3x%s%3d%9n,total").definition);
  test::ExpectGoldenListing({99, "template.listing", "template.expected"});
}

}  // namespace
}  // namespace trelvo
