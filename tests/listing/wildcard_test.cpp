#include "listing_fixture.h"

namespace trelvo::test {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(MatchWildcard, DosRulesOnDotSeparatedSegments) {
  const PatternCase cases[] = {
      {"*", "A.B.C", true},
      {"*.*", "README", true},
      {"*.*X", "anything", true},  // starting with "*.*" is enough
      {"*.C", "A.C", true},
      {"*.C", "A.B.C", false},         // '*' ends at the first dot only
      {"READ*", "README.TXT", false},  // '*' does not cross the dot
      {"READ*", "README", true},
      {"READ*.*", "README.TXT", true},
      {"READ*.TXT", "README.TXT", true},
      {"READ*.TXT", "README.DOC", false},
      {"A?C", "ABC", true},
      {"A?C", "A.C", false},  // a dot in the name needs a dot
      {"A?C", "AC", false},
      {"ABC.", "ABC", true},   // pattern rest "." at the name's end
      {"ABC.*", "ABC", true},  // pattern rest ".*" at the name's end
      {"ABC", "ABC.TXT", false},
      {"ABC.TXT", "ABC", false},
      {"*.TXT", "NOEXT", false},
      {"*", "", true},
      {"", "", true},
      {"", "A", false},
      {"abc", "ABC", false},  // case counts here
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.match) << c.pattern << " vs " << c.name;
}

struct ListCase {
  const char* patterns;
  const char* name;
  bool ignoreCase;
  int result;
};

TEST(MatchWildcardList, LaterTokensWinAndEmptyHidesAll) {
  const ListCase cases[] = {
      {"", "ABC.TXT", false, -1},
      {"   ", "ABC.TXT", false, -1},
      {"*.TXT", "ABC.TXT", false, 0},
      {"*.TXT *.DOC", "X.DOC", false, 0},
      {"*.DOC", "ABC.TXT", false, -1},
      // A* covers names without an extension only, as READ* does; the
      // exclusion that takes ABC.TXT is A*.*.
      {"*.TXT -A*.*", "ABC.TXT", false, -1},
      {"-A*.* *.TXT", "ABC.TXT", false, 0},
      {"*.TXT -A*", "ABC.TXT", false, 0},
      {"*.TXT - A*.*", "ABC.TXT", false, -1},  // blanks may follow the '-'
      {"-*.TXT", "ABC.TXT", false, -1},        // an exclusion alone shows nothing
      {"*.txt", "ABC.TXT", false, -1},
      {"*.txt", "ABC.TXT", true, 0},
      {"-a*.* *.TXT", "abc.txt", true, 0},
      {"*.TXT -a*.*", "abc.txt", true, -1},
  };
  for (const ListCase& c : cases)
    EXPECT_EQ(MatchWildcardList(c.name, c.patterns, c.ignoreCase), c.result)
        << '"' << c.patterns << "\" vs " << c.name;
}

using FilterTest = ListingTest;

TEST_F(FilterTest, PartialDisplayHidesFilesOfTheRunsTreeOnly) {
  TreeListingSink tree1(App().trees[1]);
  ListingRun run1(HOST_UNIX, tree1);
  EXPECT_FALSE(FileHiddenByFilter(run1, "a.doc"));  // option off: nothing hidden
  App().trees[1].optionBits = kOptionPartial;
  App().trees[1].wildcards = "*.txt";
  EXPECT_FALSE(FileHiddenByFilter(run, "a.doc"));  // this run fills tree 0
  EXPECT_TRUE(FileHiddenByFilter(run1, "a.doc"));
  EXPECT_FALSE(FileHiddenByFilter(run1, "a.txt"));
  EXPECT_TRUE(FileHiddenByFilter(run1, "a.TXT"));  // parsers compare with case
  App().trees[1].wildcards = "";
  EXPECT_TRUE(FileHiddenByFilter(run1, "a.txt"));
  // A lookup shows every file.
  EntryLookupSink lookup(nullptr);
  EXPECT_FALSE(FileHiddenByFilter(ListingRun(HOST_UNIX, lookup), "a.txt"));
}

TEST_F(FilterTest, AnEmptyListHidesEveryFileButNoFolder) {
  App().trees[0].optionBits = 8 | 1;
  Feed(1, {"drwxr-xr-x   2 smith  users      512 Feb 10 09:00 docs",
           "-rw-r--r--   1 smith  users    12345 Jan  5 10:30 notes.txt"});
  EXPECT_EQ(Listing().folderNames, std::vector<std::string>{"docs"});
  EXPECT_TRUE(Listing().fileNames.empty());
}

}  // namespace
}  // namespace trelvo::test
