// The local file rules every part of the program writes files by.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "localfs/beside_file.h"
#include "localfs/file_io.h"
#include "localfs/local_name.h"
#include "support/temp_dir.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Records a failed stat as a test failure instead of aborting, and keeps only the permission,
// set-id and sticky bits (07777) so the file type bits never spoil a comparison against an octal
// mode such as 0600.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A whole download as the transfers write it: beside the target, then in
// its place with the mode of the file it replaces (a private file stays
// private), or a new file's mode when there was none.
TEST(BesideFileTest, ReplacesTheTargetKeepingItsMode) {
  TempDir dir;
  // Fixes the process mask at 022 for every case below and keeps the old mask to restore after the
  // loop, so the "new" row's expected 0644 does not hang on the mask the test runner started with.
  const mode_t mask = ::umask(022);
  struct Case {
    const char* name;
    mode_t oldMode;  // 0: no old file
    mode_t expected;
  } cases[] = {{"private", 0600, 0600},
               {"shared", 0644, 0644},
               {"group", 0640, 0640},
               {"set-id bits dropped", 04755, 0755},
               {"new", 0, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = (dir.path() / c.name).string();
    // Only rows with an old mode make a target first; chmod sets that mode, including the
    // set-user-id bit of 04755 that the replacement must drop.
    if (c.oldMode != 0) {
      dir.write(c.name, "old");
      ASSERT_EQ(::chmod(target.c_str(), c.oldMode), 0);
    }
    std::string beside;
    // CreateBeside returns a descriptor and fills `beside` with the path of the file it made next
    // to the target.
    const int fd = CreateBeside(target, beside);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ModeOf(beside), 0600u);  // the owner's alone while written
    ASSERT_TRUE(WriteAll(fd, "new", 3));
    // ReplaceWithBeside takes the open descriptor as well as both paths; after a success the
    // beside path must no longer exist, as the last check shows.
    ASSERT_TRUE(ReplaceWithBeside(fd, beside, target));
    EXPECT_EQ(dir.read(c.name), "new");
    EXPECT_EQ(ModeOf(target), c.expected);
    EXPECT_FALSE(fs::exists(beside));
  }
  ::umask(mask);
}

// Renaming a plain file onto a non-empty folder fails, so the replace must report false, leave the
// folder and its content as they were, and leave the beside file in place.
TEST(BesideFileTest, AFailedRenameLeavesTheTargetAndSaysSo) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  dir.write("folder/inside", "x");
  std::string beside;
  const int fd = CreateBeside((dir.path() / "folder").string(), beside);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(ReplaceWithBeside(fd, beside, (dir.path() / "folder").string()));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_TRUE(fs::exists(beside));  // the caller's to keep or remove
}

TEST(FileIoTest, OwnerOnlyFilesAreNeverWrittenThroughALink) {
  TempDir dir;
  const std::string path = (dir.path() / "made").string();
  // O_EXCL makes creation fail when the path already exists, so the second call below returns a
  // negative value.
  const int fd = CreateOwnerOnly(path, O_EXCL);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_LT(CreateOwnerOnly(path, O_EXCL), 0);  // made once only

  dir.write("elsewhere", "keep");
  // A link planted at the path must make the O_TRUNC call fail instead of following it, and the
  // linked file must keep its content.
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "planted");
  EXPECT_LT(CreateOwnerOnly((dir.path() / "planted").string(), O_TRUNC), 0);
  EXPECT_EQ(dir.read("elsewhere"), "keep");
}

TEST(FileIoTest, FileTimesAreSetAndRead) {
  TempDir dir;
  const std::string path = dir.write("f", "x").string();
  // SetFileTime reports a missing file with false, and FileTime returns an empty optional for one.
  ASSERT_TRUE(SetFileTime(path, 1700000000));
  EXPECT_EQ(FileTime(path), 1700000000);
  EXPECT_FALSE(SetFileTime((dir.path() / "missing").string(), 1));
  EXPECT_FALSE(FileTime((dir.path() / "missing").string()).has_value());
}

// Empty names, the two dot names, slashes, colons and an embedded NUL are refused, while blanks
// and non-ASCII UTF-8 are allowed; the NUL row is built with an explicit length because a C string
// would stop at the NUL.
TEST(LocalNameTest, OnlyPlainNamesMakeFilesInTheFolder) {
  struct Row {
    std::string name;
    bool safe;
  } rows[] = {
      {"report.txt", true}, {"", false},        {".", false},   {"..", false},
      {"a/b", false},       {"../x", false},    {"a:b", false}, {std::string("a\0b", 3), false},
      {"with blank", true}, {"Größe.txt", true}};
  for (const Row& r : rows) EXPECT_EQ(IsSafeLocalFileName(r.name), r.safe) << r.name;
  // The escape byte 0x1b counts as a control character, while accented letters in UTF-8 do not.
  EXPECT_TRUE(HoldsControlOrBidiCharacter("a\x1b[2Jb"));
  EXPECT_TRUE(HoldsControlOrBidiCharacter("evil\xe2\x80\xaetxt.exe"));  // U+202E
  EXPECT_FALSE(HoldsControlOrBidiCharacter("Größe"));
  // The limit lies between 255 and 256 characters.
  EXPECT_TRUE(IsTooLongForLocalName(std::string(256, 'n')));
  EXPECT_FALSE(IsTooLongForLocalName(std::string(255, 'n')));
}

}  // namespace
}  // namespace trelvo::test
