// KALVENOR, FTP for DOS, DOS, OS/2 and Windows NT listing lines through
// their parsers and the store.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "model/host_types.h"
#include "model/program_state.h"
#include "listing/listing_store.h"
#include "listing/parsers.h"
#include "parser_harness.h"

namespace trelvo {
namespace {

using namespace std::string_view_literals;
using test::Feed;
using test::Parser;

// The listing that Feed(parser, line) stores into.
const TreeListing& Listing() { return App().trees[0].listing; }

enum class Kind { File, Folder };

// The size is compared as decimal text. Date and attributes default to empty, so a row that leaves
// them out expects empty fields.
struct Row {
  std::string_view line;
  Kind kind;
  std::string_view name;
  std::uint64_t size = 0;
  std::string_view date = {};
  std::string_view attributes = {};
};

// Resets state for each row. The harness run is kept for the whole test, because there is no
// NewListing call here.
void ExpectEntry(Parser parser, const Row& row) {
  SCOPED_TRACE(std::string(row.line));
  ResetAppState(2);
  EXPECT_EQ(Feed(parser, row.line), 1);
  const TreeListing& l = Listing();
  if (row.kind == Kind::Folder) {
    EXPECT_TRUE(l.fileNames.empty());
    ASSERT_EQ(l.folderNames.size(), 1u);
    EXPECT_EQ(l.folderNames[0], row.name);
    EXPECT_EQ(l.folderLinks[0], "N");
    return;
  }
  EXPECT_TRUE(l.folderNames.empty());
  ASSERT_EQ(l.fileNames.size(), 1u);
  EXPECT_EQ(l.fileNames[0], row.name);
  // std::to_string turns 5000000000 into "5000000000", so sizes beyond 32 bits are checked as
  // text.
  EXPECT_EQ(l.fileSizes[0], std::to_string(row.size));
  EXPECT_EQ(l.fileDates[0], row.date);
  EXPECT_EQ(l.fileAttributes[0], row.attributes);
}

// A skipped line must return 0 and leave both the folder and file lists empty.
void ExpectSkipped(Parser parser, std::string_view line) {
  SCOPED_TRACE(std::string(line));
  ResetAppState(2);
  EXPECT_EQ(Feed(parser, line), 0);
  EXPECT_TRUE(Listing().fileNames.empty());
  EXPECT_TRUE(Listing().folderNames.empty());
}

class PcParsers : public ::testing::Test {
 protected:
  void SetUp() override { ResetAppState(2); }
};

TEST_F(PcParsers, KalvenorLines) {
  // Month and day are stored with no blank, so "Mar 12" becomes "Mar12". A name keeps its inner
  // and trailing blanks. "12\t34" is one token that gives size 12. 4294967296 is 2^32, one past
  // the 32-bit range.
  const Row rows[] = {
      // The third and fourth tokens are joined without a blank.
      {"-rw-r--r--  1234  Mar 12 10:30 read me.txt", Kind::File, "read me.txt", 1234, "Mar12 10:30",
       "-rw-r--r--"},
      {"drwxr-xr-x  0  Mar 12 10:30 Program Files", Kind::Folder, "Program Files"},
      {"-rw-r--r-- 1 Mar 12 10:30 name  with  blanks ", Kind::File, "name  with  blanks ", 1,
       "Mar12 10:30", "-rw-r--r--"},
      // A tab belongs to the token it is in.
      {"-rw-r--r-- 12\t34 Mar 12 10:30 tab.txt", Kind::File, "tab.txt", 12, "Mar12 10:30",
       "-rw-r--r--"},
      {"   -r-------- 4294967296 Jan 1 00:00 huge.bin", Kind::File, "huge.bin", 4294967296,
       "Jan1 00:00", "-r--------"},
  };
  for (const auto& row : rows) ExpectEntry(ParseKalvenorLine, row);
  // Skipped: empty and blank lines, the summary line, a line with no name or only a blank for a
  // name, and the . and .. entries.
  for (auto line : {""sv, "     "sv, "total 12"sv, "-rw-r--r-- 1234 Mar 12 10:30"sv,
                    "-rw-r--r-- 1234 Mar 12 10:30 "sv, "drwxr-xr-x 0 Mar 12 10:30 ."sv,
                    "drwxr-xr-x 0 Mar 12 10:30 .."sv})
    ExpectSkipped(ParseKalvenorLine, line);
}

TEST_F(PcParsers, KalvenorFolderCapturesItsAttributes) {
  // The lookup sink captures the entry instead of storing it, so the folder's attributes can be
  // read and the tree listing stays empty.
  EntryLookupSink lookup(nullptr);
  ListingRun run(HOST_KALVENOR, lookup);
  EXPECT_EQ(Feed(run, ParseKalvenorLine, "drwxr-xr-x  0  Mar 12 10:30 pub"), 1);
  EXPECT_EQ(lookup.captured().name, "pub");
  EXPECT_EQ(lookup.captured().attributes, "drwxr-xr-x");
  EXPECT_TRUE(Listing().folderNames.empty());
}

TEST_F(PcParsers, FtpDosLines) {
  // <DIR> is matched in any case, and tabs separate fields like blanks. The date text keeps its
  // gaps as written. A line with no date gets an empty date, and a size that is not numeric, like
  // "abc", gives 0.
  const Row rows[] = {
      {"1234  AUTOEXEC.BAT  03-12-96  10:30", Kind::File, "AUTOEXEC.BAT", 1234, "03-12-96  10:30"},
      {"<DIR>  DOS  03-12-96  10:30", Kind::Folder, "DOS"},
      {"<dir>  lower  03-12-96", Kind::Folder, "lower"},
      {"  512\tCONFIG.SYS\t03-12-96 10:31", Kind::File, "CONFIG.SYS", 512, "03-12-96 10:31"},
      {"1234 NODATE", Kind::File, "NODATE", 1234},
      {"abc README", Kind::File, "README", 0},
      {"5000000000  DVD.ISO  03-12-96  10:30", Kind::File, "DVD.ISO", 5000000000,
       "03-12-96  10:30"},
  };
  for (const auto& row : rows) ExpectEntry(ParseFtpDosLine, row);
  // A bare "<DIR>" with no name is skipped like the dot entries.
  for (auto line : {""sv, "<DIR> . 03-12-96"sv, "<DIR> .. 03-12-96"sv, "<DIR>"sv, "  \t"sv})
    ExpectSkipped(ParseFtpDosLine, line);
}

TEST_F(PcParsers, DosLines) {
  // The last token is the attributes. "9,730" gives 9730. When the size or the name is the last
  // token, it is the attributes too, and a trailing blank gives empty attributes.
  const Row rows[] = {
      {"AUTOEXEC.BAT   1234  03-12-96  10:30  A", Kind::File, "AUTOEXEC.BAT", 1234,
       "03-12-96  10:30", "A"},
      {"DOS          <DIR>  03-12-96  10:30", Kind::Folder, "DOS"},
      {"IO.SYS 40566 03-12-96 10:30 RHS", Kind::File, "IO.SYS", 40566, "03-12-96 10:30", "RHS"},
      // No date: the size token is the last token and so the attributes too.
      {"AUTOEXEC.BAT 1234", Kind::File, "AUTOEXEC.BAT", 1234, "", "1234"},
      {"COMMAND.COM  54619  03-12-96  10:30  ", Kind::File, "COMMAND.COM", 54619, "03-12-96  10:30",
       ""},
      {"NOSIZE", Kind::File, "NOSIZE", 0, "", "NOSIZE"},
      {"DVD.ISO   5000000000  03-12-96  10:30  A", Kind::File, "DVD.ISO", 5000000000,
       "03-12-96  10:30", "A"},
      {"REPORT.DOC     9,730  03-12-96  10:30  A", Kind::File, "REPORT.DOC", 9730,
       "03-12-96  10:30", "A"},
  };
  for (const auto& row : rows) ExpectEntry(ParseDosLine, row);
  // A summary line at the left margin is skipped for its " File(s)" alone.
  for (auto line : {""sv, "        2 File(s)     1234 bytes free"sv, " Volume in drive C is DISK"sv,
                    "2 File(s)     1234 bytes free"sv, "12 File(s)"sv, ".  <DIR> 03-12-96"sv,
                    ".. <DIR> 03-12-96"sv})
    ExpectSkipped(ParseDosLine, line);
}

TEST_F(PcParsers, Os2Lines) {
  // The order is size, optional attribute letter, DIR in any case, date, time, name. In "77 A
  // 03-12-96" the last token is both name and date, and the three-digit year 103 is kept as
  // written.
  const Row rows[] = {
      {"1234    A    03-12-96   10:30  CONFIG.SYS", Kind::File, "CONFIG.SYS", 1234,
       "03-12-96   10:30", "A"},
      {"     0           DIR   03-12-96   10:30  OS2", Kind::Folder, "OS2"},
      {"0 dir 03-12-96 10:30 lower", Kind::Folder, "lower"},
      // Without an attribute letter every field after the size moves one place.
      {"1234  03-12-96  10:30  CONFIG.SYS", Kind::File, "CONFIG.SYS", 1234, "10:30  CONFIG.SYS",
       "03-12-96"},
      {"77 A 03-12-96", Kind::File, "03-12-96", 77, "03-12-96", "A"},
      {"5000000000      A          12-18-103  15:46  DVD.ISO", Kind::File, "DVD.ISO", 5000000000,
       "12-18-103  15:46", "A"},
  };
  for (const auto& row : rows) ExpectEntry(ParseOs2Line, row);
  // Skipped: blank lines, a line whose name is only a trailing blank, and the . and .. entries.
  for (auto line : {""sv, "0 DIR 03-12-96 10:30 ."sv, "0 DIR 03-12-96 10:30 .."sv,
                    "1234 A 03-12-96 10:30 "sv, " \t "sv})
    ExpectSkipped(ParseOs2Line, line);
}

TEST_F(PcParsers, Os2FieldFormsGiveEachEntryUnderItsWholeName) {
  test::ExpectLineCases(ParseOs2Line, "os2_field.lines");
}

TEST_F(PcParsers, WindowsNtLines) {
  // Date and time are joined by one blank whatever the gap. Groups of exactly three digits after
  // ',' or '.' extend the size, so "1.234.567" gives 1234567. The name starts one blank after the
  // size and keeps tabs and an embedded NUL. On the volume line, "Volume in" lands as the date and
  // "drive" as a size of 0.
  const Row rows[] = {
      {"03-12-96  10:30AM      1234 read me.txt", Kind::File, "read me.txt", 1234,
       "03-12-96 10:30AM"},
      {"03-12-96  10:31AM       <DIR>          Program Files", Kind::Folder, "Program Files"},
      {"03-12-96  10:31AM       <dir>          lower", Kind::Folder, "lower"},
      {"11-05-23  09:15PM  5368709120 big.iso", Kind::File, "big.iso", 5368709120,
       "11-05-23 09:15PM"},
      // IIS writes sizes with the digit-group mark of its locale.
      {"12-15-26  09:15AM                9,730 report.pdf", Kind::File, "report.pdf", 9730,
       "12-15-26 09:15AM"},
      {"12-15-26  09:15AM        5,000,000,000 dvd.iso", Kind::File, "dvd.iso", 5000000000,
       "12-15-26 09:15AM"},
      {"15.12.2026  09:15        1.234.567 bericht.pdf", Kind::File, "bericht.pdf", 1234567,
       "15.12.2026 09:15"},
      // A group of other than three digits ends the size.
      {"12-15-26  09:15AM  12,34 odd.txt", Kind::File, "odd.txt", 12, "12-15-26 09:15AM"},
      {"03-12-96  10:30AM  12 tab\tname ", Kind::File, "tab\tname ", 12, "03-12-96 10:30AM"},
      {"03-12-96  10:30AM  12 \tlead", Kind::File, "\tlead", 12, "03-12-96 10:30AM"},
      {"03-12-96  10:30AM  7 a\0b"sv, Kind::File, "a\0b"sv, 7, "03-12-96 10:30AM"},
      // A volume line is not recognised and gives an entry with odd fields.
      {" Volume in drive C is DISK", Kind::File, "C is DISK", 0, "Volume in"},
  };
  for (const auto& row : rows) ExpectEntry(ParseWindowsNtLine, row);
  for (auto line :
       {""sv, "   "sv, "03-12-96  10:30AM  <DIR>  ."sv, "03-12-96  10:30AM  <DIR>  .."sv,
        "03-12-96  10:30AM      1234"sv, "03-12-96  10:30AM      1234 "sv})
    ExpectSkipped(ParseWindowsNtLine, line);
}

TEST_F(PcParsers, WildcardFilterHidesFilesNotFolders) {
  // For each parser: a line that passes the wildcard, one it hides, and a folder line, each
  // written with the fewest tokens that parser needs.
  struct Case {
    Parser parser;
    std::string_view shown, hidden, folder;
  };
  const Case cases[] = {
      {ParseKalvenorLine, "- 1 a b c A.TXT", "- 1 a b c A.BAT", "d 0 a b c SUB"},
      {ParseFtpDosLine, "1 A.TXT", "1 A.BAT", "<DIR> SUB"},
      {ParseDosLine, "A.TXT 1", "A.BAT 1", "SUB <DIR>"},
      {ParseOs2Line, "1 A d t A.TXT", "1 A d t A.BAT", "0 DIR d t SUB"},
      {ParseWindowsNtLine, "d t 1 A.TXT", "d t 1 A.BAT", "d t <DIR> SUB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shown));
    ResetAppState(2);
    // Option bit 8 with the list "*.TXT" drops A.BAT with a return of 0, but still takes A.TXT and
    // the folder.
    App().trees[0].optionBits = 8;
    App().trees[0].wildcards = "*.TXT";
    EXPECT_EQ(Feed(c.parser, c.hidden), 0);
    EXPECT_EQ(Feed(c.parser, c.shown), 1);
    EXPECT_EQ(Feed(c.parser, c.folder), 1);
    ASSERT_EQ(Listing().fileNames.size(), 1u);
    EXPECT_EQ(Listing().fileNames[0], "A.TXT");
    ASSERT_EQ(Listing().folderNames.size(), 1u);
    EXPECT_EQ(Listing().folderNames[0], "SUB");
  }
}

TEST_F(PcParsers, LongLinesAreCutToTheTextWidth) {
  // Words of 70000 characters: every stored field is cut to at most 511 bytes, and names come out
  // exactly 511.
  const std::string word(70000, 'N');
  struct Case {
    Parser parser;
    std::string line;
    Kind kind;
  };
  const Case cases[] = {
      {ParseKalvenorLine, word + " " + word + " " + word + " " + word + " " + word + " " + word,
       Kind::File},
      {ParseKalvenorLine, "d" + word + " 0 a b c " + word, Kind::Folder},
      {ParseFtpDosLine, word + " " + word + " " + word, Kind::File},
      {ParseDosLine, word + " " + word + " " + word + " " + word, Kind::File},
      {ParseOs2Line, word + " " + word + " " + word + " " + word + " " + word, Kind::File},
      {ParseWindowsNtLine, word + " " + word + " " + word + " " + word, Kind::File},
      {ParseWindowsNtLine, "d t <DIR> " + word, Kind::Folder},
  };
  for (const auto& c : cases) {
    ResetAppState(2);
    EXPECT_EQ(Feed(c.parser, c.line), 1);
    const TreeListing& l = Listing();
    if (c.kind == Kind::Folder) {
      ASSERT_EQ(l.folderNames.size(), 1u);
      EXPECT_EQ(l.folderNames[0].size(), 511u);
      continue;
    }
    ASSERT_EQ(l.fileNames.size(), 1u);
    EXPECT_EQ(l.fileNames[0].size(), 511u);
    EXPECT_LE(l.fileDates[0].size(), 511u);
    EXPECT_LE(l.fileAttributes[0].size(), 511u);
  }
  for (Parser parser :
       {ParseKalvenorLine, ParseFtpDosLine, ParseDosLine, ParseOs2Line, ParseWindowsNtLine}) {
    // Lines of only blanks or only NUL bytes carry no expectation. They check only that the
    // parsers come back without reading outside the buffer.
    Feed(parser, std::string(70000, ' '));
    Feed(parser, std::string(70000, '\0'));
  }
}

TEST_F(PcParsers, WholeListings) {
  // Each golden entry pairs a numeric host type with a listing file and its expected output; the
  // two os2 files are listed with the same type.
  const test::GoldenListing goldens[] = {
      {4, "kalvenor.listing", "kalvenor.expected"},
      {5, "dos_ftp.listing", "dos_ftp.expected"},
      {6, "dos.listing", "dos.expected"},
      {15, "os2.listing", "os2.expected"},
      {15, "os2_spaces.listing", "os2_spaces.expected"},
      {20, "nt.listing", "nt.expected"},
  };
  for (const auto& golden : goldens) {
    // Resets before each listing so tree 0 holds only that listing, as ExpectGoldenListing needs.
    ResetAppState(2);
    test::ExpectGoldenListing(golden);
  }
}

}  // namespace
}  // namespace trelvo
