// IBM VM, MVS and AS/400 listing lines through their parsers and the store.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The first tree's listing, which is where Feed with a bare parser stores entries; each helper
// below reads it right after feeding.
const TreeListing& Listing() { return App().trees[0].listing; }

class IbmParsers : public ::testing::Test {
 protected:
  // Each helper also resets per row, so entries from one row never reach the next.
  void SetUp() override { ResetAppState(2); }
};

// A line and the one file it must yield; size is compared as its decimal text, date as the exact
// stored text.
struct FileRow {
  std::string_view line;
  std::string_view name;
  std::uint64_t size;
  std::string_view date;
};

// Fixes the path to USER.WORK because MVS 2 names depend on it, then requires exactly one file, no
// folders and an empty attribute string.
void ExpectOneFile(Parser parser, const FileRow& row) {
  SCOPED_TRACE(std::string(row.line));
  ResetAppState(2);
  App().trees[0].path = "USER.WORK";
  EXPECT_EQ(Feed(parser, row.line), 1);
  EXPECT_TRUE(Listing().folderNames.empty());
  ASSERT_EQ(Listing().fileNames.size(), 1u);
  EXPECT_EQ(Listing().fileNames[0], row.name);
  EXPECT_EQ(Listing().fileSizes[0], std::to_string(row.size));
  EXPECT_EQ(Listing().fileDates[0], row.date);
  EXPECT_EQ(Listing().fileAttributes[0], "");
}

// A skipped line must make Feed return 0 and leave both name columns empty.
void ExpectSkipped(Parser parser, std::string_view line) {
  SCOPED_TRACE(std::string(line));
  ResetAppState(2);
  App().trees[0].path = "USER.WORK";
  EXPECT_EQ(Feed(parser, line), 0);
  EXPECT_TRUE(Listing().fileNames.empty());
  EXPECT_TRUE(Listing().folderNames.empty());
}

// VM size is record length times record count: 72 × 5 = 360, 80 × 120 = 9600, tab form 80X × 10Y =
// 800. The name joins the first two tokens with a dot, so a single token "PROFILE" gives
// "PROFILE."; '-' counts give 0, and trailing blanks after the date are dropped.
TEST_F(IbmParsers, VmLines) {
  const FileRow rows[] = {
      {"PROFILE  EXEC     V         72          5          1 2/21/95 12:30:00", "PROFILE.EXEC", 360,
       "2/21/95 12:30:00"},
      // Owner column after the time; the date keeps the server's spacing.
      {"AUTOEXEC EXEC     F         80        120          3 10/04/96  9:05:17 USR191",
       "AUTOEXEC.EXEC", 9600, "10/04/96  9:05:17"},
      {"NOTES    SCRIPT   V          -          -          - 1/01/96 8:00:00", "NOTES.SCRIPT", 0,
       "1/01/96 8:00:00"},
      {"DATA\tFILE\tF\t80X\t10Y\t1\t1/01/96\t8:00:00", "DATA.FILE", 800, "1/01/96\t8:00:00"},
      // record length x record count beyond 32 bits
      {"BIG      FILE     F      65535   99999999   1 1/01/96 8:00:00", "BIG.FILE", 6553499934465,
       "1/01/96 8:00:00"},
      {"PROFILE", "PROFILE.", 0, ""},
      {"PROFILE  EXEC     V         72          5          1 2/21/95   ", "PROFILE.EXEC", 360,
       "2/21/95"},
      // The file name is taken from the first byte, without skipping blanks.
      {" FILENAME FILETYPE FM FORMAT LRECL", ".FILENAME", 0, ""},
  };
  for (const auto& row : rows) ExpectOneFile(ParseIbmVmLine, row);
  // An empty line yields nothing.
  ExpectSkipped(ParseIbmVmLine, "");
}

// The name starts after the path's length plus one and stops at a blank. With path USER.WORK (9
// characters), "SOMEONE.ELSE.DATA" loses its first 10 characters, "SOMEONE.EL", leaving "SE.DATA".
TEST_F(IbmParsers, Mvs2LinesFollowTheTreePath) {
  const FileRow rows[] = {
      {"USER.WORK.DATA.SET1", "DATA.SET1", 0, ""},
      {"USER.WORK.LOAD(MEMBER)  ignored", "LOAD(MEMBER)", 0, ""},
      // Not under the path: still the text after its length plus one.
      {"SOMEONE.ELSE.DATA", "SE.DATA", 0, ""},
  };
  for (const auto& row : rows) ExpectOneFile(ParseMvs2Line, row);
  // Lines no longer than the path and its dot, a blank right after the dot, or a line shorter than
  // the path all give no entry.
  for (auto line : {""sv, "USER.WORK"sv, "USER.WORK."sv, "USER.WORK.  DATA"sv, "SHORT"sv})
    ExpectSkipped(ParseMvs2Line, line);
}

// Tree 0's path is "A" while tree 1's is "USER.WORK", so getting "DATA" shows the prefix length
// came from the sink's tree.
TEST_F(IbmParsers, Mvs2UsesThePathOfTheStoresTree) {
  App().trees[0].path = "A";
  App().trees[1].path = "USER.WORK";
  TreeListingSink tree1(App().trees[1]);
  // The run ties the MVS 2 host type to a sink on tree 1, so Feed stores there instead of in tree
  // 0.
  ListingRun run(HOST_IBM_MVS_2, tree1);
  EXPECT_EQ(Feed(run, ParseMvs2Line, "USER.WORK.DATA"), 1);
  ASSERT_EQ(App().trees[1].listing.fileNames.size(), 1u);
  EXPECT_EQ(App().trees[1].listing.fileNames[0], "DATA");
}

// The MVS 3 name is the last token, even with an embedded NUL, and the date is the third token.
// With fewer than three tokens there is no date, as in the "Migrated" and "Volum" rows.
TEST_F(IbmParsers, Mvs3Lines) {
  const FileRow rows[] = {
      {"WRK001 3380   1996/03/12  1   15  FB      80  6160  PS  DATA.SET", "DATA.SET", 0,
       "1996/03/12"},
      {"WRK002\t3390\t1997/01/05\t1\t2\tVB\t255\t27998\tPO\tSRC.PDS", "SRC.PDS", 0, "1997/01/05"},
      {"  WRK001 3380 1996/03/12 1 15 FB 80 6160 PS  LEAD.BLANKS", "LEAD.BLANKS", 0, "1996/03/12"},
      // Fewer than three tokens: no date.
      {"Migrated                                                OLD.DATA", "OLD.DATA", 0, ""},
      {"Volum", "Volum", 0, ""},
      {"WRK001 3380 1996/03/12 DATA\0SET"sv, "DATA\0SET"sv, 0, "1996/03/12"},
  };
  for (const auto& row : rows) ExpectOneFile(ParseMvs3Line, row);
  // Skipped: the column header, lines starting "Volume" in any case, a trailing blank after the
  // name, and lines with only blanks.
  for (auto line : {""sv, "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname"sv,
                    "VOLUME"sv, "volume serial"sv, "WRK001 3380 1996/03/12 DATA.SET "sv, " \t "sv})
    ExpectSkipped(ParseMvs3Line, line);
}

// A file needs a blank then upper-case *MEM or *SAVF at the end, with the name as the token before
// it. The size comes from the second token: 12K gives 12 × 1024 = 12288, commas are removed, and a
// non-number gives 0. No date is stored.
TEST_F(IbmParsers, As400Lines) {
  const FileRow rows[] = {
      {"QSYS  4096  03/12/96 10:00:00 MYFILE.MBR1 *MEM", "MYFILE.MBR1", 4096, ""},
      {"QSYS  8192  03/12/96 10:00:00 BACKUP *SAVF \t ", "BACKUP", 8192, ""},
      {"  QPGMR 12K 03/12/96 10:00:00 SRC.MBR *MEM", "SRC.MBR", 12288, ""},
      {"QSYS  5000000000  03/12/96 10:00:00 BACKUP.DATA *SAVF", "BACKUP.DATA", 5000000000, ""},
      {"QPGMR  1,048,576  12/15/26 09:15:00 SRC.MBR *MEM", "SRC.MBR", 1048576, ""},
      {"QSYS  x  03/12/96 10:00:00 NOSIZE *MEM", "NOSIZE", 0, ""},
  };
  for (const auto& row : rows) ExpectOneFile(ParseAs400Line, row);
  // Skipped: other object types, lower-case *mem, a marker joined to the name, and a marker with
  // nothing before it.
  for (auto line : {""sv, "QSYS 8192 03/12/96 10:00:00 MYLIB *LIB"sv,
                    "QSYS 8192 03/12/96 10:00:00 MYFILE *FILE"sv,
                    "QSYS 8192 03/12/96 10:00:00 MYPGM *PGM"sv, "QSYS 1 03/12/96 MYFILE *mem"sv,
                    "QSYS 1 03/12/96 MYFILE*MEM"sv, "*MEM"sv, "*SAVF   "sv, "   *MEM"sv})
    ExpectSkipped(ParseAs400Line, line);
}

// In version 3 the marker comes before the name and the size is not read, so it is always 0.
// Trailing blanks and tabs after the name are dropped.
TEST_F(IbmParsers, As400Version3Lines) {
  const FileRow rows[] = {
      {"QSYS  4096  03/12/96 10:00:00 *MEM MYFILE.MBR1", "MYFILE.MBR1", 0, ""},
      {"QSYS 4096 03/12/96 10:00:00 *SAVF\tBACKUP  \t", "BACKUP", 0, ""},
      {"  *MEM X", "X", 0, ""},
  };
  for (const auto& row : rows) ExpectOneFile(ParseAs400v3Line, row);
  // A marker at the very start of the line gives nothing, while "  *MEM X" above does, so the
  // marker must follow a blank.
  for (auto line : {""sv, "*MEM MYFILE"sv, "QSYS 1 03/12/96 *FILE MYFILE"sv,
                    "QSYS 1 03/12/96 MYFILE *MEM"sv, "MYFILE"sv, "  \t "sv})
    ExpectSkipped(ParseAs400v3Line, line);
}

TEST_F(IbmParsers, WildcardFilterHidesFiles) {
  struct Case {
    Parser parser;
    std::string_view shown, hidden;
  };
  const Case cases[] = {
      {ParseIbmVmLine, "PROFILE EXEC V 72 5 1 2/21/95 12:30:00",
       "NOTES SCRIPT V 72 5 1 2/21/95 1:0"},
      {ParseMvs2Line, "USER.WORK.RUN.EXEC", "USER.WORK.DATA"},
      {ParseMvs3Line, "W 3380 1996/03/12 RUN.EXEC", "W 3380 1996/03/12 DATA"},
      {ParseAs400Line, "Q 1 RUN.EXEC *MEM", "Q 1 DATA *MEM"},
      {ParseAs400v3Line, "Q 1 *MEM RUN.EXEC", "Q 1 *MEM DATA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shown));
    ResetAppState(2);
    App().trees[0].path = "USER.WORK";
    // Option bit 8 together with the pattern makes each parser drop non-matching files, so the
    // hidden line returns 0.
    App().trees[0].optionBits = 8;
    App().trees[0].wildcards = "*.EXEC";
    EXPECT_EQ(Feed(c.parser, c.hidden), 0);
    EXPECT_EQ(Feed(c.parser, c.shown), 1);
    ASSERT_EQ(Listing().fileNames.size(), 1u);
    // The last five characters prove the shown line matched the pattern.
    EXPECT_EQ(Listing().fileNames[0].substr(Listing().fileNames[0].size() - 5), ".EXEC");
  }
}

// Each field is a 70,000-character word. VM names stop at 127 characters, the others at 511, and
// dates at 511 at most.
TEST_F(IbmParsers, LongLinesAreCutToTheNameWidth) {
  const std::string word(70000, 'N');
  struct Case {
    Parser parser;
    std::string line;
    std::size_t nameLength;
  };
  const Case cases[] = {
      {ParseIbmVmLine, word + " " + word + " V 1 1 1 " + word + " " + word, 127},
      {ParseMvs2Line, "USER.WORK." + word, 511},
      {ParseMvs3Line, word + " " + word + " " + word + " " + word, 511},
      {ParseAs400Line, word + " " + word + " " + word + " *MEM", 511},
      {ParseAs400v3Line, word + " *SAVF " + word, 511},
  };
  for (const auto& c : cases) {
    ResetAppState(2);
    App().trees[0].path = "USER.WORK";
    EXPECT_EQ(Feed(c.parser, c.line), 1);
    ASSERT_EQ(Listing().fileNames.size(), 1u);
    EXPECT_EQ(Listing().fileNames[0].size(), c.nameLength);
    EXPECT_LE(Listing().fileDates[0].size(), 511u);
  }
  for (Parser parser :
       {ParseIbmVmLine, ParseMvs2Line, ParseMvs3Line, ParseAs400Line, ParseAs400v3Line}) {
    // Blank-only and NUL-only long lines carry no expectation; they only have to return.
    Feed(parser, std::string(70000, ' '));
    Feed(parser, std::string(70000, '\0'));
  }
}

// Member lists, job lists, migrated and tape data sets and UNIX-style lines
// of the MVS servers, and the integrated file system of the AS/400 ones.
TEST_F(IbmParsers, FieldFormsGiveEachEntryUnderItsWholeName) {
  // The AS/400 field file is read by both AS/400 parsers, so every case in it must give the same
  // entry either way.
  test::ExpectLineCases(ParseMvs3Line, "mvs_field.lines");
  test::ExpectLineCases(ParseAs400Line, "as400_field.lines");
  test::ExpectLineCases(ParseAs400v3Line, "as400_field.lines");
}

TEST_F(IbmParsers, WholeListings) {
  // Some listing files appear twice under different leading numbers, so each must produce the same
  // expected file under both.
  const test::GoldenListing goldens[] = {
      {7, "ibm_vm.listing", "ibm_vm.expected"},
      {13, "mvs2.listing", "mvs2.expected"},
      {14, "mvs3.listing", "mvs3.expected"},
      {18, "mvs3.listing", "mvs3.expected"},
      {17, "as400.listing", "as400.expected"},
      {19, "as400v3.listing", "as400v3.expected"},
      {14, "mvs_members.listing", "mvs_members.expected"},
      {18, "mvs_jes.listing", "mvs_jes.expected"},
      {14, "mvs_unix.listing", "mvs_unix.expected"},
      {17, "as400_ifs.listing", "as400_ifs.expected"},
      {19, "as400_ifs.listing", "as400_ifs.expected"},
  };
  for (const auto& golden : goldens) {
    ResetAppState(2);
    // The path is set again for every golden file because MVS 2 names are cut by its length.
    App().trees[0].path = "USER.WORK";
    test::ExpectGoldenListing(golden);
  }
}

}  // namespace
}  // namespace trelvo
