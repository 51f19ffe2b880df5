#include "app/host_types.h"
#include "listing/template_parser.h"
#include "listing_fixture.h"

namespace trelvo::test {
namespace {

struct DispatchCase {
  int hostType;
  std::vector<std::string> lines;
  std::string expectedFile;  // the first file name stored
  std::string path = "USER.WORK";  // the tree's path (MVS 2, UCX 1)
};

// One characteristic listing per parser family; a line read by the wrong
// parser gives no entry or another name.
TEST_F(ListingTest, EachHostTypeReachesItsParser) {
  const std::string unixLine = "-rw-r--r--   1 smith  users    12345 Jan  5 10:30 notes.txt";
  const std::vector<DispatchCase> cases = {
      {HOST_UNIX, {"total 1", unixLine}, "notes.txt"},
      {HOST_ULTRIX, {unixLine}, "notes.txt"},
      {HOST_IBM_AIX, {unixLine}, "notes.txt"},
      {HOST_AUTODETECT, {unixLine}, "notes.txt"},
      {42, {unixLine}, "notes.txt"},
      {HOST_VMS_UCX,
       {"Directory SYS$SYSDEVICE:[SMITH]", "", "FOO.TXT;1                     File ID:  (1234,5,0)",
        "Size:            2/3          Owner:    [SMITH]",
        "Revised:   15-MAR-1996 10:23:45.12 (1)",
        "File protection:    System:RWED, Owner:RWED, Group:RE, World:", ""},
       "FOO.TXT;1", "SYS$SYSDEVICE:[SMITH]"},
      {HOST_VMS_MULTINET, {"FOO.TXT;1     2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)"},
       "FOO.TXT;1"},
      {HOST_VMS_UCX_2, {"FOO.TXT;1   2/3   15-MAR-1996 10:23:45  (RWED,RWED,RE,)"}, "FOO.TXT;1"},
      {HOST_VMS_FUSION, {"FOO.TXT;1  1234  2/3  15-MAR-1996 10:23 (RWED,RWED,RE,)"}, "FOO.TXT;1"},
      {HOST_VMS_WGONG, {"FOO.TXT;1  15-MAR-1996 10:23  1024 bytes (RWED,RWED,RE,)"},
       "FOO.TXT;1"},
      {HOST_VMS_PROCESS, {"FOO.TXT;1    2  15-MAR-1996 10:23"}, "FOO.TXT;1"},
      {HOST_IBM_VM, {"PROFILE  EXEC     V         72          5          1 2/21/95 12:30:00 VMUSR1"},
       "PROFILE.EXEC"},
      {HOST_IBM_MVS_2, {"USER.WORK.DATA.SET1"}, "DATA.SET1"},
      {HOST_IBM_MVS_3, {"WRK001 3380   1996/03/12  1   15  FB      80  6160  PS  DATA.SET"},
       "DATA.SET"},
      {HOST_IBM_MVS_4, {"WRK001 3380   1996/03/12  1   15  FB      80  6160  PS  DATA.SET"},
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
    SetCurrentTemplate("/%p%3x%s%3d%n,total");
    Feed(c.hostType, c.lines);
    ASSERT_FALSE(Listing().fileNames.empty()) << "host type " << c.hostType;
    EXPECT_EQ(Listing().fileNames.front(), c.expectedFile) << "host type " << c.hostType;
  }
}

TEST_F(ListingTest, LinesAreIgnoredWhenNotListingOrAborted) {
  std::string line = "drwxr-xr-x   2 smith  users      512 Feb 10 09:00 docs";
  auto call = [&] {
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    return ListLine(nullptr, buffer.data(), static_cast<int>(line.size()));
  };
  App().listing.currentHostType = HOST_UNIX;
  EXPECT_EQ(call(), 0);  // listing not active
  App().listing.listingActive = 1;
  App().abortRequested = 1;
  EXPECT_EQ(call(), 0);
  EXPECT_TRUE(Listing().folderNames.empty());
  App().abortRequested = 0;
  EXPECT_EQ(call(), 1);
  EXPECT_EQ(Listing().folderNames, std::vector<std::string>{"docs"});
}

}  // namespace
}  // namespace trelvo::test
