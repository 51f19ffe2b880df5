// The capture file: what the engine writes to and what it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "engine_fixture.h"

namespace trelvo::test {
namespace {

class CaptureFile : public EngineFixture {};

mode_t Mode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(CaptureFile, AnExistingFileIsMadeOwnerOnlyAndEmptied) {
  auto server = StartServer(root_);
  TempDir local;
  const std::string path = local.write("control.txt", "an older capture\n").string();
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const FtpHandle h = Open(*server);
  ASSERT_EQ(engine_.ftp_capture(h, 0, path.c_str(), 0), 0);
  EXPECT_EQ(Mode(path), 0600u);
  ASSERT_EQ(engine_.ftp_login(h, "alice", "secret"), 0);
  ASSERT_EQ(engine_.ftp_capture(h, 0, nullptr, 0), 0);
  engine_.ftp_close(h);
  const std::string captured = local.read("control.txt");
  EXPECT_EQ(captured.rfind("USER alice\r\n", 0), 0u) << captured;
  EXPECT_EQ(captured.find("older"), std::string::npos);
}

TEST_F(CaptureFile, RefusesWhatIsNotThisUsersRegularFile) {
  auto server = StartServer(root_);
  TempDir local;
  const std::string target = local.write("target.txt", "keep me\n").string();
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  const struct {
    const char* what;
    std::function<bool(const std::string&)> plant;  // false: cannot be set up here
  } rows[] = {
      {"symbolic link to a file",
       [&](const std::string& p) { return symlink(target.c_str(), p.c_str()) == 0; }},
      {"dangling symbolic link",
       [&](const std::string& p) {
         return symlink((local.str() + "/made-by-link").c_str(), p.c_str()) == 0;
       }},
      // Without a reader it would block the session on open.
      {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }},
      // Only root can hand a file to another user.
      {"another user's file",
       [&](const std::string& p) {
         return geteuid() == 0 && local.write("foreign.txt", "keep me\n") == p &&
                chown(p.c_str(), 65534, 65534) == 0;
       }},
  };
  const FtpHandle h = Open(*server);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = local.str() + "/foreign.txt";
    std::filesystem::remove(path);
    if (!r.plant(path)) continue;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(engine_.ftp_capture(h, 0, path.c_str(), 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(local.read("target.txt"), "keep me\n");
    EXPECT_EQ(Mode(target), 0644u);
    EXPECT_FALSE(std::filesystem::exists(local.path() / "made-by-link"));
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) {
      EXPECT_EQ(local.read("foreign.txt"), "keep me\n");
    }
    std::filesystem::remove(path);
  }
  // The session still captures to a proper file afterwards.
  const std::string good = local.str() + "/good.txt";
  EXPECT_EQ(engine_.ftp_capture(h, 0, good.c_str(), 0), 0);
  EXPECT_EQ(Mode(good), 0600u);
  EXPECT_EQ(engine_.ftp_capture(h, 0, nullptr, 0), 0);
  engine_.ftp_close(h);
}

}  // namespace
}  // namespace trelvo::test
