// `ls -l` style listing lines through the UNIX parser and the store.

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

int Feed(std::string_view line) { return test::Feed(ParseUnixLine, line); }

const TreeListing& Listing() { return App().trees[0].listing; }

class UnixParser : public ::testing::Test {
 protected:
  void SetUp() override { ResetAppState(2); }
};

struct FolderRow {
  std::string_view line;
  std::string_view name;
  bool isLink;
};

TEST_F(UnixParser, FoldersAndLinks) {
  const FolderRow rows[] = {
      {"drwxr-xr-x   2 smith  users      512 Feb 10 09:00 docs", "docs", false},
      {"lrwxrwxrwx   1 root   root         7 Mar  3  1996 bin -> usr/bin", "bin", true},
      // A folder name keeps its spaces, trailing ones too.
      {"drwxr-xr-x   2 smith  users      512 Feb 10 09:00 old  stuff ", "old  stuff ", false},
      // A link to a file is offered as a folder all the same.
      {"lrwxrwxrwx   1 root   root        11 Mar  3  1996 motd -> /etc/motd.txt", "motd", true},
      // Split at the last arrow: the earlier one stays in the name.
      {"lrwxrwxrwx   1 root   root         4 Mar  3  1996 a -> b->c", "a -> b", true},
      // Without an arrow the whole rest is the name.
      {"lrwxrwxrwx   1 root   root         4 Mar  3  1996 dangling", "dangling", true},
      // An arrow right at the name's start is not looked at.
      {"lrwxrwxrwx   1 root   root         4 Mar  3  1996 ->x", "->x", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.line));
    ResetAppState(2);
    EXPECT_EQ(Feed(row.line), 1);
    ASSERT_EQ(Listing().folderNames.size(), 1u);
    EXPECT_EQ(Listing().folderNames[0], row.name);
    EXPECT_EQ(Listing().folderLinks[0], row.isLink ? "Y" : "N");
    EXPECT_TRUE(Listing().fileNames.empty());
  }
}

struct FileRow {
  std::string_view line;
  std::string_view name;
  std::uint64_t size;
  std::string_view date;
  std::string_view attributes;
};

TEST_F(UnixParser, Files) {
  const FileRow rows[] = {
      {"-rw-r--r--   1 smith  users    12345 Jan  5 10:30 my notes.txt", "my notes.txt", 12345,
       "Jan  5 10:30", "-rw-r--r--"},
      {"-rw-r--r--   1 smith  users        0 Mar  3  1996 notes.txt  ", "notes.txt  ", 0,
       "Mar  3  1996", "-rw-r--r--"},
      // A tab is part of a field: "Jan\t5" is one date field, "a" the third.
      {"-rw-r--r-- 1 smith users 5 Jan\t5 10:30 a b", "b", 5, "Jan\t5 10:30 a", "-rw-r--r--"},
      // Sizes with a unit of 1024 bytes (k), 1024 k (M), 1024 M (G).
      {"-rw-r--r-- 1 smith users 12k Jan 5 10:30 f", "f", 12288, "Jan 5 10:30", "-rw-r--r--"},
      {"-rw-r--r--    1 ftp      ftp         33.5k Mar 14  2024 manual.pdf", "manual.pdf", 34304,
       "Mar 14  2024", "-rw-r--r--"},
      {"-rw-r--r--    1 ftp      ftp          1.2M Dec  1 08:12 photo.jpg", "photo.jpg", 1258291,
       "Dec  1 08:12", "-rw-r--r--"},
      {"-rw-r--r--    1 ftp      ftp          4.7G Nov 30  2023 dvd.iso", "dvd.iso", 5046586573,
       "Nov 30  2023", "-rw-r--r--"},
      {"-rw-r--r--    1 ftp      ftp         9,730 Dec  1 08:12 report.txt", "report.txt", 9730,
       "Dec  1 08:12", "-rw-r--r--"},
      {"-rw-r--r-- 1 smith users big Jan 5 10:30 f", "f", 0, "Jan 5 10:30", "-rw-r--r--"},
      // Sizes past 32 bits are kept; past 64 bits the size stays at its
      // largest value.
      {"-rw-r--r-- 1 smith users 5000000000 Jan 5 10:30 dvd.iso", "dvd.iso", 5000000000,
       "Jan 5 10:30", "-rw-r--r--"},
      {"-rw-r--r-- 1 smith users 99999999999999999999 Jan 5 10:30 x", "x", 18446744073709551615u,
       "Jan 5 10:30", "-rw-r--r--"},
      // Eight fields: a file without a name.
      {"-rw-r--r-- 1 smith users 77 Jan 5 10:30", "", 77, "Jan 5 10:30", "-rw-r--r--"},
      {"-rw-r--r-- 1 smith users 77 Jan 5 10:30   ", "", 77, "Jan 5 10:30", "-rw-r--r--"},
      // Fewer fields still: field 1 is never taken for a date or a size.
      {"-rw-r--r-- 1 2", "", 0, "1 2", "-rw-r--r--"},
      {"-", "", 0, "", "-"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.line));
    ResetAppState(2);
    EXPECT_EQ(Feed(row.line), 1);
    EXPECT_TRUE(Listing().folderNames.empty());
    ASSERT_EQ(Listing().fileNames.size(), 1u);
    EXPECT_EQ(Listing().fileNames[0], row.name);
    EXPECT_EQ(Listing().fileSizes[0], std::to_string(row.size));
    EXPECT_EQ(Listing().fileDates[0], row.date);
    EXPECT_EQ(Listing().fileAttributes[0], row.attributes);
  }
}

TEST_F(UnixParser, SkippedLines) {
  const std::string_view lines[] = {
      ""sv,
      "total 42",
      "totally -rw",
      // Other type letters only with a whole permission string after them.
      "crw",
      "serving 12 files",
      "b 1 root disk 8, 0 Feb 10 09:00 sda",
      " -rw-r--r--  1 smith  users      1 Jan  5 10:30 indented",
      "/bin/ls: cannot open directory .: Permission denied",
      "\0rw-r--r-- 1 a b 1 Jan 5 10:30 x"sv,
  };
  for (std::string_view line : lines) {
    SCOPED_TRACE(std::string(line));
    EXPECT_EQ(Feed(line), 0);
  }
  EXPECT_TRUE(Listing().folderNames.empty());
  EXPECT_TRUE(Listing().fileNames.empty());
}

TEST_F(UnixParser, FolderWithoutNameIsTakenButNotStored) {
  EXPECT_EQ(Feed("drwxr-xr-x   2 smith  users      512 Feb 10 09:00"), 1);
  EXPECT_EQ(Feed("d"), 1);
  EXPECT_EQ(Feed("drwxr-xr-x   2 smith  users      512 Feb 10 09:00 ."), 1);
  EXPECT_TRUE(Listing().folderNames.empty());
}

TEST_F(UnixParser, FilesHiddenByWildcardsAreSkippedFoldersStay) {
  App().trees[0].optionBits = 8;
  App().trees[0].wildcards = "*.txt";
  EXPECT_EQ(Feed("-rw-r--r-- 1 smith users 1 Jan 5 10:30 a.txt"), 1);
  EXPECT_EQ(Feed("-rw-r--r-- 1 smith users 1 Jan 5 10:30 a.c"), 0);
  EXPECT_EQ(Feed("drwxr-xr-x 2 smith users 1 Jan 5 10:30 src"), 1);
  ASSERT_EQ(Listing().fileNames.size(), 1u);
  EXPECT_EQ(Listing().fileNames[0], "a.txt");
  ASSERT_EQ(Listing().folderNames.size(), 1u);
}

TEST_F(UnixParser, LongNamesAreCutAndOddBytesStayInside) {
  const std::string longName(2000, 'n');
  Feed("-rw-r--r-- 1 smith users 1 Jan 5 10:30 " + longName);
  Feed("drwxr-xr-x 2 smith users 1 Jan 5 10:30 " + longName);
  Feed("lrwxrwxrwx 1 smith users 1 Jan 5 10:30 " + longName + " -> x");
  ASSERT_EQ(Listing().fileNames.size(), 1u);
  EXPECT_EQ(Listing().fileNames[0], std::string(511, 'n'));
  ASSERT_EQ(Listing().folderNames.size(), 2u);
  EXPECT_EQ(Listing().folderNames[0], std::string(511, 'n'));
  EXPECT_EQ(Listing().folderNames[1], std::string(511, 'n'));

  // Every cut of these lines, and runs of blanks, NULs and arrows: the sanitizer
  // sees any read outside the line.
  const std::string lines[] = {
      "-rw-r--r--   1 smith  users    12345 Jan  5 10:30 my notes.txt",
      "lrwxrwxrwx   1 root   root         7 Mar  3  1996 bin -> usr/bin",
      std::string("-rw \0 1 \0\0 a b 5 J\0n 5 10:30 x\0y", 31),
      "l->->->->->->->->->->->->->->->->",
      "-" + std::string(300, ' '),
      "l" + std::string(300, ' ') + "->",
  };
  for (const std::string& line : lines) {
    for (std::size_t cut = 0; cut <= line.size(); ++cut)
      Feed(std::string_view(line).substr(0, cut));
  }
}

// The forms servers in the field print: the date is found by its shape, the
// name after it.
TEST_F(UnixParser, FieldFormsGiveEachEntryUnderItsWholeName) {
  test::ExpectLineCases(ParseUnixLine, "unix_field.lines");
}

TEST_F(UnixParser, WholeListingForEveryUnixType) {
  // UNIX, ULTRIX, IBM_AIX and a code without a parser of its own.
  for (int hostType : {1, 2, 8, 0}) {
    SCOPED_TRACE(hostType);
    ResetAppState(2);
    test::ExpectGoldenListing({hostType, "unix.listing", "unix.expected"});
  }
  const test::GoldenListing fieldListings[] = {
      {1, "unix_nogroup.listing", "unix_nogroup.expected"},
      {1, "unix_iso.listing", "unix_iso.expected"},
      {1, "unix_mac.listing", "unix_mac.expected"},
  };
  for (const auto& golden : fieldListings) {
    ResetAppState(2);
    test::ExpectGoldenListing(golden);
  }
}

}  // namespace
}  // namespace trelvo
