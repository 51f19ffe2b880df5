// VMS listing lines through the six VMS parsers and the store.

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
using test::Feed;
using test::Parser;

// ParseVmsOneLine serves two one-line VMS forms, chosen by its last argument. These wrappers give
// each form the Parser signature that the tables and Feed take, and each argument matches the host
// type the golden listings use for that form.
int MultiNet(ListingRun& run, char* line, int length) {
  return ParseVmsOneLine(run, line, length, 9);
}
int Ucx2(ListingRun& run, char* line, int length) { return ParseVmsOneLine(run, line, length, 12); }

// The folder the tests request. UCX version 1 takes entries only after a Directory header naming
// exactly this folder.
constexpr std::string_view kRequested = "SYS$SYSDEVICE:[SMITH]";

const TreeListing& Listing() { return App().trees[0].listing; }

// Resets program state, starts a new harness listing and sets tree 0's path to the requested
// folder, so no held name or open UCX 1 entry carries over from an earlier case.
void Reset() {
  ResetAppState(2);
  test::NewListing();
  App().trees[0].path = kRequested;
}

class VmsParsers : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
};

// One expected file: the parser and line to feed, then the name, size, date and attributes it
// should store. Rows used only as expectations leave parser and line empty.
struct FileRow {
  Parser parser;
  std::string_view line;
  std::string_view name;
  std::uint64_t size;
  std::string_view date;
  std::string_view attributes;
};

// Checks the file count first, then compares the fields of the newest file, so tests that store
// several entries still check the one just added.
void ExpectFiles(const FileRow& row, int count = 1) {
  ASSERT_EQ(Listing().fileNames.size(), static_cast<std::size_t>(count));
  const std::size_t last = Listing().fileNames.size() - 1;
  EXPECT_EQ(Listing().fileNames[last], row.name);
  EXPECT_EQ(Listing().fileSizes[last], std::to_string(row.size));
  EXPECT_EQ(Listing().fileDates[last], row.date);
  EXPECT_EQ(Listing().fileAttributes[last], row.attributes);
}

// MultiNet, UCX 2 and Process count 512-byte blocks, so 2 gives 1024, 7 gives 3584 and 9999999
// gives 5119999488. UCX 2 uses the first number of a used/allocated pair and keeps only the date
// part. Protection becomes four R, W, E, D groups with '-' for each missing right, so RE and ER
// both give R-E-. Without protection the entry gets twelve dashes, and Process stores none.
TEST_F(VmsParsers, OneLineFiles) {
  const FileRow rows[] = {
      {Ucx2, "FOO.TXT;1   2/3   15-MAR-1996 10:23:45  (RWED,RWED,RE,)", "FOO.TXT;1", 1024,
       "15-MAR-1996", "RWEDRWEDR-E-"},
      {Ucx2, "FOO.TXT;1   7", "FOO.TXT;1", 3584, "", "------------"},
      {MultiNet, "FOO.TXT;1    2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)", "FOO.TXT;1", 1024,
       "15-MAR-1996 10:23", "RWEDRWEDR-E-"},
      {MultiNet, "LOG.TXT;12  14  1-APR-1996 08:00 [SYSTEM,SMITH] (RWED,RWED,,)", "LOG.TXT;12",
       7168, "1-APR-1996 08:00", "RWEDRWED----"},
      // Fewer groups leave dashes; a short group takes nothing from the next.
      {MultiNet, "A.B;1 1 1-APR-1996 08:00 [S] (RWED)", "A.B;1", 512, "1-APR-1996 08:00",
       "RWED--------"},
      {MultiNet, "A.B;1 1 1-APR-1996 08:00 [S] (RWED,E,RW,)", "A.B;1", 512, "1-APR-1996 08:00",
       "RWED--E-RW--"},
      {MultiNet, "A.B;1 1 1-APR-1996 08:00 [S] (,,ER)", "A.B;1", 512, "1-APR-1996 08:00",
       "--------R-E-"},
      // Blocks beyond 32 bits of bytes.
      {MultiNet, "BIG.DAT;1 9999999 1-APR-1996 08:00 [S] (RWED,RWED,RE,)", "BIG.DAT;1", 5119999488,
       "1-APR-1996 08:00", "RWEDRWEDR-E-"},
      {ParseVmsFusionLine, "FOO.TXT;1  1234  2/3  15-MAR-1996 10:23 (RWED,RWED,RE,)", "FOO.TXT;1",
       1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"},
      {ParseVmsWollongongLine, "FOO.TXT;1   15-MAR-1996 10:23   1024/3   (RWED,RWED,RE,)",
       "FOO.TXT;1", 1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"},
      {ParseVmsProcessLine, "FOO.TXT;1    2  15-MAR-1996 10:23", "FOO.TXT;1", 1024,
       "15-MAR-1996 10:23", ""},
      {ParseVmsProcessLine, "FOO.TXT;1\t2\t15-MAR-1996\t10:23", "FOO.TXT;1", 1024,
       "15-MAR-1996\t10:23", ""},
  };
  // Each row is fed into a fresh state, so ExpectFiles sees exactly one stored file.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.line));
    Reset();
    EXPECT_EQ(Feed(row.parser, row.line), 1);
    ExpectFiles(row);
    EXPECT_TRUE(Listing().folderNames.empty());
  }
}

// A name with the extension DIR or DIRECTORY becomes a folder named by the part before the dot,
// without type or version, and gets link flag N in every one-line form.
TEST_F(VmsParsers, NamesWithDirAreFolders) {
  const std::string_view lines[] = {
      "SUB.DIR;1    1  15-MAR-1996 10:23 [SMITH] (RWE,RWE,RE,E)",
      "SUB.DIRECTORY;1    1  15-MAR-1996 10:23 [SMITH] (RWE,RWE,RE,E)",
  };
  for (Parser parser :
       {MultiNet, Ucx2, ParseVmsFusionLine, ParseVmsWollongongLine, ParseVmsProcessLine}) {
    for (std::string_view line : lines) {
      SCOPED_TRACE(std::string(line));
      Reset();
      EXPECT_EQ(Feed(parser, line), 1);
      ASSERT_EQ(Listing().folderNames.size(), 1u);
      EXPECT_EQ(Listing().folderNames[0], "SUB");
      EXPECT_EQ(Listing().folderLinks[0], "N");
      EXPECT_TRUE(Listing().fileNames.empty());
    }
  }
}

// Blank lines, Directory headers, totals, grand totals and lines starting with '%' all return 0
// and store nothing, in each form they are given to.
TEST_F(VmsParsers, SkippedLines) {
  struct SkipRow {
    Parser parser;
    std::string_view line;
  };
  const SkipRow rows[] = {
      {MultiNet, ""},
      {MultiNet, "Total of 3 files, 6 blocks."},
      {MultiNet, "Directory USER1:[SMITH]"},
      {MultiNet, "%RMS-E-FNF, file not found"},
      {Ucx2, ""},
      {Ucx2, "Total of 3 files, 6/9 blocks."},
      {Ucx2, "Directory SYS$SYSDEVICE:[SMITH]"},
      {Ucx2, "%RMS-E-FNF, file not found"},
      {ParseVmsFusionLine, ""},
      {ParseVmsWollongongLine, ""},
      {ParseVmsWollongongLine, "Total of 3 files"},
      {ParseVmsWollongongLine, "USER1:[SMITH]"},
      {ParseVmsProcessLine, ""},
      {ParseVmsProcessLine, "Total of 3 files"},
      {ParseVmsProcessLine, "Directory USER1:[SMITH]"},
      // Totals after the last of several folders, and Fusion's headers.
      {MultiNet, "Grand total of 2 directories, 7 files, 500 blocks."},
      {Ucx2, "Grand total of 2 directories, 7 files, 500/600 blocks."},
      {ParseVmsWollongongLine, "Grand total of 2 directories, 7 files"},
      {ParseVmsProcessLine, "Grand total of 2 directories, 7 files, 500 blocks."},
      {ParseVmsFusionLine, "Directory USER1:[SMITH]"},
      {ParseVmsFusionLine, "Total of 3 files, 6 blocks."},
      {ParseVmsFusionLine, "Grand total of 2 directories, 7 files, 500 blocks."},
      {ParseVmsUcx1Line, "Grand total of 2 directories, 7 files, 500/600 blocks."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.line));
    EXPECT_EQ(Feed(row.parser, row.line), 0);
  }
  EXPECT_TRUE(Listing().fileNames.empty());
  EXPECT_TRUE(Listing().folderNames.empty());
}

// A name alone on a line is held and returns 1 without storing anything. The next line supplies
// the size, date and protection, and the entry is stored under the held name.
TEST_F(VmsParsers, WrappedNamesJoinTheNextLine) {
  struct WrapRow {
    Parser parser;
    std::string_view first;
    std::string_view second;
    FileRow file;
  };
  // A name long enough to fill a line on its own.
  constexpr std::string_view kLong = "A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;1";
  const WrapRow rows[] = {
      {MultiNet,
       kLong,
       "          2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)",
       {nullptr, "", kLong, 1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"}},
      {Ucx2,
       kLong,
       "          2/3   15-MAR-1996 10:23:45  (RWED,RWED,RE,)",
       {nullptr, "", kLong, 1024, "15-MAR-1996", "RWEDRWEDR-E-"}},
      // Fusion pads the lone name with one character.
      {ParseVmsFusionLine,
       "A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;1 ",
       "   1234  2/3  15-MAR-1996 10:23 (RWED,RWED,RE,)",
       {nullptr, "", kLong, 1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"}},
      {ParseVmsWollongongLine,
       kLong,
       "   15-MAR-1996 10:23   1024/3   (RWED,RWED,RE,)",
       {nullptr, "", kLong, 1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"}},
      {ParseVmsProcessLine,
       kLong,
       "    2  15-MAR-1996 10:23",
       {nullptr, "", kLong, 1024, "15-MAR-1996 10:23", ""}},
      // The continuation may start with the size at the left margin.
      {MultiNet,
       kLong,
       "2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)",
       {nullptr, "", kLong, 1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"}},
      {Ucx2,
       kLong,
       "2/3   15-MAR-1996 10:23:45  (RWED,RWED,RE,)",
       {nullptr, "", kLong, 1024, "15-MAR-1996", "RWEDRWEDR-E-"}},
      {ParseVmsFusionLine,
       "A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;1 ",
       "1234  2/3  15-MAR-1996 10:23 (RWED,RWED,RE,)",
       {nullptr, "", kLong, 1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"}},
      {ParseVmsWollongongLine,
       kLong,
       "15-MAR-1996 10:23   1024/3   (RWED,RWED,RE,)",
       {nullptr, "", kLong, 1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"}},
      {ParseVmsProcessLine,
       kLong,
       "2  15-MAR-1996 10:23",
       {nullptr, "", kLong, 1024, "15-MAR-1996 10:23", ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.second));
    Reset();
    EXPECT_EQ(Feed(row.parser, row.first), 1);
    EXPECT_TRUE(Listing().fileNames.empty());
    EXPECT_EQ(Feed(row.parser, row.second), 1);
    ExpectFiles(row.file);
    // The join is over: the next line stands on its own.
    EXPECT_EQ(Feed(row.parser, "SUB.DIR;1  1  2/3  15-MAR-1996 10:23"), 1);
    EXPECT_EQ(Listing().fileNames.size(), 1u);
    ASSERT_EQ(Listing().folderNames.size(), 1u);
    EXPECT_EQ(Listing().folderNames[0], "SUB");
  }
}

TEST_F(VmsParsers, NameHeldAtTheEndOfAListingIsNotJoinedIntoTheNext) {
  // The lone name returns 1 and is held. NewListing drops it, so the next listing's first line is
  // read as an entry of its own.
  EXPECT_EQ(Feed(MultiNet, "LONE_NAME_AT_THE_END.TXT;1"), 1);
  // The next listing.
  test::NewListing();
  EXPECT_EQ(Feed(MultiNet, "FOO.TXT;1    2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)"), 1);
  ExpectFiles({nullptr, "", "FOO.TXT;1", 1024, "15-MAR-1996 10:23", "RWEDRWEDR-E-"});
}

// --- UCX version 1 -------------------------------------------------------------

constexpr std::string_view kFooEntry[] = {
    "FOO.TXT;1                     File ID:  (1234,5,0)",
    "Size:            2/3          Owner:    [SMITH]",
    "Created:   15-MAR-1996 10:23:45.12",
    "Revised:   16-MAR-1996 11:00:00.00 (1)",
    "Expires:   <None specified>",
    "File protection:    System:RWED, Owner:RWED, Group:RE, World:",
    "Access Cntrl List:  None",
};

// UCX 1 spreads an entry over labelled lines and stores it at the blank line that ends it. Lines
// inside the entry return 1, and the blank line closing a file returns 0. The size comes from the
// used blocks in Size (2 gives 1024), the date from Revised, and the attributes from File
// protection.
TEST_F(VmsParsers, Ucx1EntryOverSeveralLines) {
  EXPECT_EQ(Feed(ParseVmsUcx1Line, "Directory SYS$SYSDEVICE:[SMITH]"), 0);
  EXPECT_EQ(Feed(ParseVmsUcx1Line, ""), 0);
  for (std::string_view line : kFooEntry) EXPECT_EQ(Feed(ParseVmsUcx1Line, line), 1);
  EXPECT_TRUE(Listing().fileNames.empty());
  EXPECT_EQ(Feed(ParseVmsUcx1Line, ""), 0);
  ExpectFiles({nullptr, "", "FOO.TXT;1", 1024, "16-MAR-1996 11:00:00.00", "RWEDR-E-----"});

  // A folder entry; then an entry without any label.
  EXPECT_EQ(Feed(ParseVmsUcx1Line, "SUB.DIR;1                     File ID:  (1235,5,0)"), 1);
  EXPECT_EQ(Feed(ParseVmsUcx1Line, "Size:            1/3          Owner:    [SMITH]"), 1);
  // The blank line that closes a folder entry returns 1, and the folder is stored under SUB.
  EXPECT_EQ(Feed(ParseVmsUcx1Line, ""), 1);
  ASSERT_EQ(Listing().folderNames.size(), 1u);
  EXPECT_EQ(Listing().folderNames[0], "SUB");
  // An entry with no labelled lines stores size 0, an empty date and twelve dashes.
  EXPECT_EQ(Feed(ParseVmsUcx1Line, "BARE.TXT;1"), 1);
  EXPECT_EQ(Feed(ParseVmsUcx1Line, ""), 0);
  ExpectFiles({nullptr, "", "BARE.TXT;1", 0, "", "------------"}, 2);
  // Extra blank lines and the total line return 0 and add no entry.
  EXPECT_EQ(Feed(ParseVmsUcx1Line, ""), 0);
  EXPECT_EQ(Feed(ParseVmsUcx1Line, "Total of 3 files, 3/9 blocks."), 0);
  EXPECT_EQ(Listing().fileNames.size(), 2u);
}

// Only a header naming exactly the requested folder opens it. A subfolder, another folder, or text
// after the closing bracket all leave the entry lines returning 0.
TEST_F(VmsParsers, Ucx1LinesOfOtherFoldersAreIgnored) {
  const std::string_view headers[] = {
      "Directory SYS$SYSDEVICE:[SMITH.SUB]",
      "Directory SYS$SYSDEVICE:[JONES]",
      "Directory SYS$SYSDEVICE:[SMITH]X",
  };
  for (std::string_view header : headers) {
    SCOPED_TRACE(std::string(header));
    Reset();
    EXPECT_EQ(Feed(ParseVmsUcx1Line, header), 0);
    for (std::string_view line : kFooEntry) EXPECT_EQ(Feed(ParseVmsUcx1Line, line), 0);
    EXPECT_EQ(Feed(ParseVmsUcx1Line, ""), 0);
    EXPECT_TRUE(Listing().fileNames.empty());
  }
  // Without any header nothing belongs to the requested folder.
  Reset();
  // Before any header no entry line is taken.
  EXPECT_EQ(Feed(ParseVmsUcx1Line, kFooEntry[0]), 0);
}

// An entry whose name fails the wildcards is dropped together with its labelled lines, and its
// closing blank line returns 0. The next entry is stored as usual.
TEST_F(VmsParsers, Ucx1EntryHiddenByWildcardsIsDroppedWhole) {
  App().trees[0].optionBits = 8;
  App().trees[0].wildcards = "FOO*.*";
  Feed(ParseVmsUcx1Line, "Directory SYS$SYSDEVICE:[SMITH]");
  Feed(ParseVmsUcx1Line, "BAR.C;1                       File ID:  (1236,5,0)");
  Feed(ParseVmsUcx1Line, "Size:            9/9          Owner:    [SMITH]");
  EXPECT_EQ(Feed(ParseVmsUcx1Line, ""), 0);
  for (std::string_view line : kFooEntry) Feed(ParseVmsUcx1Line, line);
  Feed(ParseVmsUcx1Line, "");
  ExpectFiles({nullptr, "", "FOO.TXT;1", 1024, "16-MAR-1996 11:00:00.00", "RWEDR-E-----"});
}

TEST_F(VmsParsers, Ucx1EntryLeftOpenIsDroppedByTheNextHeader) {
  Feed(ParseVmsUcx1Line, "Directory SYS$SYSDEVICE:[SMITH]");
  Feed(ParseVmsUcx1Line, "STALE.TXT;1                   File ID:  (1237,5,0)");
  // The next listing.
  test::NewListing();
  Feed(ParseVmsUcx1Line, "Directory SYS$SYSDEVICE:[SMITH]");
  for (std::string_view line : kFooEntry) Feed(ParseVmsUcx1Line, line);
  Feed(ParseVmsUcx1Line, "");
  ExpectFiles({nullptr, "", "FOO.TXT;1", 1024, "16-MAR-1996 11:00:00.00", "RWEDR-E-----"});
}

TEST_F(VmsParsers, Ucx1EntryTextIsCutAtItsWidth) {
  Feed(ParseVmsUcx1Line, "Directory SYS$SYSDEVICE:[SMITH]");
  Feed(ParseVmsUcx1Line, "HUGE.TXT;1");
  // Each filler line is accepted into the open entry and returns 1, adding 100 bytes each time.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Feed(ParseVmsUcx1Line, std::string(100, 'x')), 1);
  // Past the entry's 2,047 bytes: the label is lost, the entry kept.
  Feed(ParseVmsUcx1Line, "Size:            2/3          Owner:    [SMITH]");
  Feed(ParseVmsUcx1Line, "");
  ExpectFiles({nullptr, "", "HUGE.TXT;1", 0, "", "------------"});
}

// Names of 3,000 bytes are cut to 511 in every one-line form: the file name, and the folder name
// left after .DIR;1 is removed.
TEST_F(VmsParsers, LongNamesAreCutAndOddBytesStayInside) {
  const std::string longName(3000, 'N');
  for (Parser parser :
       {MultiNet, Ucx2, ParseVmsFusionLine, ParseVmsWollongongLine, ParseVmsProcessLine}) {
    Reset();
    Feed(parser, longName + " 2 15-MAR-1996 10:23 (RWED,RWED,RE,)");
    Feed(parser, longName + ".DIR;1 2 15-MAR-1996 10:23 (RWED,RWED,RE,)");
    ASSERT_EQ(Listing().fileNames.size(), 1u);
    EXPECT_EQ(Listing().fileNames[0].size(), 511u);
    ASSERT_EQ(Listing().folderNames.size(), 1u);
    EXPECT_EQ(Listing().folderNames[0].size(), 511u);
  }

  // Every cut of these lines, lone names and runs of blanks or NULs: the
  // sanitizer sees any read outside the line or the held text.
  const std::string lines[] = {
      "FOO.TXT;1   2/3   15-MAR-1996 10:23:45  (RWED,RWED,RE,)",
      "FOO.TXT;1  1234  2/3  15-MAR-1996 10:23 [S] (RWED,RWED,RE,)",
      std::string("A\0B;1 \0 2\0 (R\0W,", 16),
      "X.DIR",
      "Directory " + std::string(600, 'D'),
      std::string(600, ' '),
      std::string(600, '\0'),
  };
  // The UCX 1 header is fed before each parser's lines, so UCX 1 also meets them while a folder is
  // open. Only reads outside the line or the held text are being caught.
  for (Parser parser : {MultiNet, Ucx2, ParseVmsFusionLine, ParseVmsWollongongLine,
                        ParseVmsProcessLine, ParseVmsUcx1Line}) {
    Reset();
    Feed(ParseVmsUcx1Line, "Directory SYS$SYSDEVICE:[SMITH]");
    for (const std::string& line : lines) {
      for (std::size_t cut = 0; cut <= line.size(); ++cut)
        Feed(parser, std::string_view(line).substr(0, cut));
    }
  }
}

// The host types pair each golden listing with its parser: 3 for UCX 1, 9 for MultiNet, 12 for UCX
// 2, 10 for Fusion, 11 for Wollongong and 16 for Process.
TEST_F(VmsParsers, WholeListings) {
  const test::GoldenListing goldens[] = {
      {3, "vms_ucx1.listing", "vms_ucx1.expected"},
      {9, "vms_multinet.listing", "vms_multinet.expected"},
      {12, "vms_ucx2.listing", "vms_ucx2.expected"},
      {10, "vms_fusion.listing", "vms_fusion.expected"},
      {11, "vms_wollongong.listing", "vms_wollongong.expected"},
      {16, "vms_process.listing", "vms_process.expected"},
      // Several folders in one listing.
      {9, "vms_multinet_folders.listing", "vms_multinet_folders.expected"},
      {10, "vms_fusion_folders.listing", "vms_fusion_folders.expected"},
      {3, "vms_ucx1_folders.listing", "vms_ucx1_folders.expected"},
  };
  for (const auto& golden : goldens) {
    // Each golden listing starts from reset state, so a name or entry held from the file before
    // cannot join into it.
    Reset();
    test::ExpectGoldenListing(golden);
  }
}

}  // namespace
}  // namespace trelvo
