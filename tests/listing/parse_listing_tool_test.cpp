// The parse-listing tool, run as a separate process on real files.
#ifdef TRELVO_PARSE_LISTING

#include <gtest/gtest.h>

#include <string>

#include "support/command_run.h"
#include "support/temp_dir.h"

namespace trelvo::test {
namespace {

// Runs the tool with `args` (already quoted for the shell); stderr is dropped.
CommandRun Tool(const std::string& args) {
  // Single quotes keep a tool path with blanks as one shell word. args is appended unchanged, so
  // each caller quotes its own arguments.
  std::string command = std::string("'") + TRELVO_PARSE_LISTING + "' " + args + " 2>/dev/null";
  return RunCommand(command);
}

// Folders come first, each with a Y or N link flag, then files. Each file line holds name, size,
// date and attributes, separated by tabs.
TEST(ParseListingTool, PrintsFoldersInStoredOrderThenFiles) {
  CommandRun run = Tool(std::string("UNIX '") + TRELVO_PARSE_LISTING_SAMPLES + "/unix.txt'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "d\tarchive\tN\n"
            "d\tbin\tY\n"
            "d\tdocs\tN\n"
            "f\tmy notes.txt\t12345\tJan  5 10:30\t-rw-r--r--\n"
            "f\tbuild.sh\t204800\tDec 24 17:45\t-rwxr-xr-x\n");
}

// The three lines end with CRLF, with LF and with nothing. Only the line end is cut, so a tab, a
// trailing blank and a lone CR inside a name all survive.
TEST(ParseListingTool, LineEndsAreCutAndOtherBytesKept) {
  TempDir dir;
  dir.write("crlf.txt",
            "-rw-r--r-- 1 a b 1 Jan  5 10:30 dos.txt\r\n"
            "-rw-r--r-- 1 a b 2 Jan  5 10:30 tab\tname \n"
            "-rw-r--r-- 1 a b 3 Jan  5 10:30 cr\rinside");
  CommandRun run = Tool("UNIX '" + (dir.path() / "crlf.txt").string() + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "f\tdos.txt\t1\tJan  5 10:30\t-rw-r--r--\n"
            "f\ttab\tname \t2\tJan  5 10:30\t-rw-r--r--\n"
            "f\tcr\rinside\t3\tJan  5 10:30\t-rw-r--r--\n");
}

TEST(ParseListingTool, TemplatesWildcardsAndPathsFromTheCommandLine) {
  TempDir dir;
  dir.write("t.txt",
            "total 42\n"
            "drwxr-xr-x 2 smith users 512 Feb 10 09:00 docs\n"
            "-rw-r--r-- 1 smith users 12345 Jan 5 10:30 notes.txt\n"
            "-rw-r--r-- 1 smith users 7 Jan 5 10:30 notes.doc\n");
  std::string file = " '" + (dir.path() / "t.txt").string() + "'";
  // The template argument has the form name=pattern followed by comma-separated words. The "total"
  // line is skipped, and the wildcard hides notes.doc but not the folder.
  CommandRun run = Tool("--wildcards '*.txt' 'MyUnix=/%p%3x%s%3d%n,total'" + file);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "d\tdocs\tN\n"
            "f\tnotes.txt\t12345\tJan 5 10:30\t-rw-r--r--\n");

  dir.write("mvs.txt", "USER.WORK.DATA.SET1\n");
  // The listing comes in on stdin. --path gives the current path, so the data set's prefix is
  // dropped; the first 12 characters cover "f", a tab, the 9-character name and the next tab.
  run = Tool("--path USER.WORK IBM_MVS_2 < '" + (dir.path() / "mvs.txt").string() + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.substr(0, 12), "f\tDATA.SET1\t");
}

TEST(ParseListingTool, RefusesUnknownTypesAndMissingFiles) {
  // Bad usage exits with 2, a file that cannot be read with 1, and an empty file with 0 and no
  // output.
  EXPECT_EQ(Tool("NOT_A_TYPE /dev/null").status, 2);
  EXPECT_EQ(Tool("unix /dev/null").status, 2);  // keywords are exact
  EXPECT_EQ(Tool("").status, 2);
  EXPECT_EQ(Tool("UNIX /no/such/file").status, 1);
  CommandRun empty = Tool("UNIX /dev/null");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.output, "");
}

}  // namespace
}  // namespace trelvo::test

#endif
