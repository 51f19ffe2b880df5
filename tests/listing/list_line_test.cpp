/*
 * Tests ListLine directly, the entry point that feeds one raw line to a ListingRun. A run carries
 * a host type, a sink into one tree, a template and an optional abort flag. Lines go in as mutable
 * buffers with a length, and a zero-length line ends a listing. The tests check that each host
 * type reaches its parser family, that lines are ignored without a run or while aborted, and that
 * two runs fed in turn never share state.
 */
#include <algorithm>
#include <utility>

#include "model/host_types.h"
#include "listing/template_parser.h"
#include "listing_fixture.h"

namespace trelvo::test {
namespace {

struct DispatchCase {
  int hostType;
  std::vector<std::string> lines;
  std::string expectedFile;        // the first file name stored
  // The UCX case overrides this with its VMS directory, since its "Directory" line names that
  // path.
  std::string path = "USER.WORK";  // the tree's path (MVS 2, UCX 1)
};

// One characteristic listing per parser family; a line read by the wrong
// parser gives no entry or another name.
TEST_F(ListingTest, EachHostTypeReachesItsParser) {
  const std::string unixLine = "-rw-r--r--   1 smith  users    12345 Jan  5 10:30 notes.txt";
  // Unknown type 42 and autodetect both read the UNIX line, as expected here.
  const std::vector<DispatchCase> cases = {
      {HOST_UNIX, {"total 1", unixLine}, "notes.txt"},
      {HOST_ULTRIX, {unixLine}, "notes.txt"},
      {HOST_IBM_AIX, {unixLine}, "notes.txt"},
      {HOST_AUTODETECT, {unixLine}, "notes.txt"},
      {42, {unixLine}, "notes.txt"},
      {HOST_VMS_UCX,
       {"Directory SYS$SYSDEVICE:[SMITH]", "", "FOO.TXT;1                     File ID:  (1234,5,0)",
        "Size:            2/3          Owner:    [SMITH]", "Revised:   15-MAR-1996 10:23:45.12 (1)",
        "File protection:    System:RWED, Owner:RWED, Group:RE, World:", ""},
       "FOO.TXT;1",
       "SYS$SYSDEVICE:[SMITH]"},
      {HOST_VMS_MULTINET,
       {"FOO.TXT;1     2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)"},
       "FOO.TXT;1"},
      {HOST_VMS_UCX_2, {"FOO.TXT;1   2/3   15-MAR-1996 10:23:45  (RWED,RWED,RE,)"}, "FOO.TXT;1"},
      {HOST_VMS_FUSION, {"FOO.TXT;1  1234  2/3  15-MAR-1996 10:23 (RWED,RWED,RE,)"}, "FOO.TXT;1"},
      {HOST_VMS_WGONG, {"FOO.TXT;1  15-MAR-1996 10:23  1024 bytes (RWED,RWED,RE,)"}, "FOO.TXT;1"},
      {HOST_VMS_PROCESS, {"FOO.TXT;1    2  15-MAR-1996 10:23"}, "FOO.TXT;1"},
      {HOST_IBM_VM,
       {"PROFILE  EXEC     V         72          5          1 2/21/95 12:30:00 VMUSR1"},
       "PROFILE.EXEC"},
      {HOST_IBM_MVS_2, {"USER.WORK.DATA.SET1"}, "DATA.SET1"},
      {HOST_IBM_MVS_3,
       {"WRK001 3380   1996/03/12  1   15  FB      80  6160  PS  DATA.SET"},
       "DATA.SET"},
      {HOST_IBM_MVS_4,
       {"WRK001 3380   1996/03/12  1   15  FB      80  6160  PS  DATA.SET"},
       "DATA.SET"},
      {HOST_IBM_AS_400, {"QSYS  4096  03/12/96 10:00:00 MYFILE.MBR1 *MEM"}, "MYFILE.MBR1"},
      {HOST_IBM_AS_400_3, {"QSYS  4096  03/12/96 10:00:00 *MEM MYFILE.MBR1"}, "MYFILE.MBR1"},
      {HOST_KALVENOR, {"-rw-r--r--  1234  03-12-96 ,10:30 AM  read me.txt"}, "read me.txt"},
      {HOST_FTP_DOS, {"1234  AUTOEXEC.BAT  03-12-96  10:30"}, "AUTOEXEC.BAT"},
      {HOST_DOS, {"AUTOEXEC.BAT   1234  03-12-96  10:30  A"}, "AUTOEXEC.BAT"},
      {HOST_IBM_OS2, {"     1234      A          03-12-96   10:30  CONFIG.SYS"}, "CONFIG.SYS"},
      {HOST_WINDOWS_NT, {"03-12-96  10:30AM      1234 read me.txt"}, "read me.txt"},
      {HOST_TEMPLATE, {"-rw-r--r-- 1 smith users 12345 Jan 5 10:30 notes.txt"}, "notes.txt"},
  };
  for (const DispatchCase& c : cases) {
    ResetAppState(2);
    App().trees[0].path = c.path;
    // The template is set for every case so the HOST_TEMPLATE row, whose fields are single-spaced,
    // has one to read.
    SetCurrentTemplate("/%p%3x%s%3d%n,total");
    Feed(c.hostType, c.lines);
    ASSERT_FALSE(Listing().fileNames.empty()) << "host type " << c.hostType;
    EXPECT_EQ(Listing().fileNames.front(), c.expectedFile) << "host type " << c.hostType;
  }
}

TEST_F(ListingTest, LinesAreIgnoredWithoutARunOrWhileAborted) {
  std::string line = "drwxr-xr-x   2 smith  users      512 Feb 10 09:00 docs";
  // The line is copied into a NUL-terminated buffer because ListLine takes a mutable char pointer
  // and a length.
  auto call = [&](ListingRun* context) {
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    return ListLine(context, buffer.data(), static_cast<int>(line.size()));
  };
  // A null run stores nothing and returns 0.
  EXPECT_EQ(call(nullptr), 0);
  run.abortFlag = &App().abortRequested;
  App().abortRequested = 1;
  // An abort flag that is set makes ListLine return 0 and store nothing; once it is cleared the
  // same line stores "docs" and returns 1.
  EXPECT_EQ(call(&run), 0);
  EXPECT_TRUE(Listing().folderNames.empty());
  App().abortRequested = 0;
  EXPECT_EQ(call(&run), 1);
  EXPECT_EQ(Listing().folderNames, std::vector<std::string>{"docs"});
}

// Two listings in flight at once, line by line in turn: each run keeps its
// own host type, template, carry-over and tree, so both trees end up exactly
// as if each had been listed alone.
TEST_F(ListingTest, InterleavedRunsDoNotMix) {
  // This local struct hides the fixture's Listing() within this test.
  struct Listing {
    int hostType;
    std::string path;
    std::vector<std::string> lines;
  };
  const Listing listings[][2] = {
      // A multi-line VMS entry open in each tree at the same time.
      {{HOST_VMS_UCX,
        "SYS$SYSDEVICE:[SMITH]",
        {"Directory SYS$SYSDEVICE:[SMITH]", "", "FOO.TXT;1", "Size:  2/3  Owner: [SMITH]",
         "Revised:   15-MAR-1996 10:23:45.12 (1)", "", "SUB.DIR;1", ""}},
       {HOST_VMS_UCX,
        "DKA0:[JONES]",
        {"Directory DKA0:[JONES]", "", "BAR.C;2", "Size:  9/9  Owner: [JONES]",
         "Revised:   01-APR-1997 08:00:00.00 (1)", "", "Total of 1 file"}}},
      // Wrapped names held in both trees, against a template host.
      {{HOST_VMS_MULTINET,
        "",
        {"A_VERY_LONG_FILE_NAME_IN_THE_FIRST_TREE.TXT;1",
         "        2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)",
         "SHORT.TXT;1  3  15-MAR-1996 10:23"
         " [SMITH] (RWED,RWED,RE,)"}},
       {HOST_TEMPLATE,
        "",
        {"-rw-r--r-- 1 smith users 12345 Jan 5 10:30 notes.txt", "total 9",
         "drwxr-xr-x 2 smith users 512 Jan 5 10:30 docs"}}},
      // An MVS listing read against its tree's own path, beside a UNIX one.
      {{HOST_IBM_MVS_2, "USER.WORK", {"USER.WORK.DATA.SET1", "USER.WORK.DATA.SET2"}},
       {HOST_UNIX,
        "/home/smith",
        {"total 2", "-rw-r--r--   1 smith  users    12345 Jan  5 10:30 notes.txt",
         "lrwxrwxrwx   1 smith  users        7 Jan  5 10:30 bin -> usr/bin"}}},
  };
  // Builds the reference result: one run alone into a fresh tree, ended with the zero-length line,
  // and its listing is returned by value.
  auto listAlone = [](const Listing& listing, Tree& tree, const ListingTemplate& t) {
    tree.path = listing.path;
    TreeListingSink sink(tree);
    ListingRun run(listing.hostType, sink);
    run.listingTemplate = t;
    for (const std::string& line : listing.lines) {
      std::string copy = line;
      ListLine(&run, copy.data(), static_cast<int>(copy.size()));
    }
    char end[1] = {'\0'};
    ListLine(&run, end, 0);  // the blank line that ends a listing
    return tree.listing;
  };
  // The same template goes to every run, so only the interleaving can make the two results differ.
  const ListingTemplate unixTemplate{"%p%3x%s%3d%n", {"total", "", ""}};
  for (const auto& pair : listings) {
    SCOPED_TRACE(pair[0].lines[0]);
    ResetAppState(2);
    Tree alone;
    const TreeListing expected0 = listAlone(pair[0], alone, unixTemplate);
    // Cleared so the second reference starts from an empty tree.
    alone = Tree{};
    const TreeListing expected1 = listAlone(pair[1], alone, unixTemplate);
    // An empty reference would make the comparison below pass vacuously.
    ASSERT_FALSE(expected0.fileNames.empty() && expected0.folderNames.empty());
    ASSERT_FALSE(expected1.fileNames.empty() && expected1.folderNames.empty());

    Tree& tree0 = App().trees[0];
    Tree& tree1 = App().trees[1];
    tree0.path = pair[0].path;
    tree1.path = pair[1].path;
    TreeListingSink sink0(tree0), sink1(tree1);
    ListingRun run0(pair[0].hostType, sink0), run1(pair[1].hostType, sink1);
    run0.listingTemplate = run1.listingTemplate = unixTemplate;
    const std::size_t longest = std::max(pair[0].lines.size(), pair[1].lines.size());
    // Each run gets its lines and then exactly one empty ending line at i equal to its size, after
    // which it is skipped. In the MVS and UNIX pair (2 and 3 lines), at i = 2 MVS gets its ending
    // while UNIX gets its third line, and at i = 3 only UNIX ends.
    for (std::size_t i = 0; i <= longest; ++i) {
      for (int t = 0; t < 2; ++t) {
        ListingRun& run = t == 0 ? run0 : run1;
        const std::vector<std::string>& lines = pair[t].lines;
        if (i > lines.size()) continue;
        std::string copy = i < lines.size() ? lines[i] : std::string();
        ListLine(&run, copy.data(), static_cast<int>(copy.size()));
      }
    }
    for (const auto& [got, want] :
         {std::pair{&tree0.listing, &expected0}, std::pair{&tree1.listing, &expected1}}) {
      // All six columns must match the reference, including links, sizes and dates.
      EXPECT_EQ(got->folderNames, want->folderNames);
      EXPECT_EQ(got->folderLinks, want->folderLinks);
      EXPECT_EQ(got->fileNames, want->fileNames);
      EXPECT_EQ(got->fileSizes, want->fileSizes);
      EXPECT_EQ(got->fileDates, want->fileDates);
      EXPECT_EQ(got->fileAttributes, want->fileAttributes);
    }
  }
}

}  // namespace
}  // namespace trelvo::test
