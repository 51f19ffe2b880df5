// The capture file: what the engine writes to and what it refuses.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>

#include "engine_fixture.h"

namespace trelvo::test {
namespace {

class CaptureFile : public EngineFixture {};

// lstat reports a symbolic link itself, not its target. The result keeps only the permission bits
// (07777), and is 0 when the path does not exist.
mode_t Mode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The file starts at 0644 with older text. Starting the capture must both narrow it to 0600 and
// empty it, so the first thing recorded, the USER command, is at offset 0.
TEST_F(CaptureFile, AnExistingFileIsMadeOwnerOnlyAndEmptied) {
  auto server = StartServer(root_);
  TempDir local;
  const std::string path = local.write("control.txt", "an older capture\n").string();
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const FtpHandle h = Open(*server);
  ASSERT_EQ(engine_.ftp_capture(h, 0, path.c_str(), 0), 0);
  EXPECT_EQ(Mode(path), 0600u);
  ASSERT_EQ(engine_.ftp_login(h, "alice", "secret"), 0);
  // A null path stops the capture, so the file holds all it will before it is read.
  ASSERT_EQ(engine_.ftp_capture(h, 0, nullptr, 0), 0);
  engine_.ftp_close(h);
  const std::string captured = local.read("control.txt");
  EXPECT_EQ(captured.rfind("USER alice\r\n", 0), 0u) << captured;
  EXPECT_EQ(captured.find("older"), std::string::npos);
}

// Each row plants an object at foreign.txt and expects a refusal within 5 s. The target keeps its
// text and its 0644 mode, no file appears through the dangling link, and a planted regular file
// keeps its text. A row whose plant returns false is skipped.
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
         // The returned path is compared with p to make sure the file was written where the
         // capture will look. chown is tried only when running as root.
         return geteuid() == 0 && local.write("foreign.txt", "keep me\n") == p &&
                chown(p.c_str(), 65534, 65534) == 0;
       }},
  };
  const FtpHandle h = Open(*server);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = local.str() + "/foreign.txt";
    // Any object left by the previous row is removed first, so each plant starts from a free path.
    std::filesystem::remove(path);
    if (!r.plant(path)) continue;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(engine_.ftp_capture(h, 0, path.c_str(), 0), 0);
    // The time bound is what catches the FIFO row, where an open waiting for a reader would block.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(local.read("target.txt"), "keep me\n");
    EXPECT_EQ(Mode(target), 0644u);
    EXPECT_FALSE(std::filesystem::exists(local.path() / "made-by-link"));
    // symlink_status does not follow links, so the text is checked only when the path itself is a
    // regular file, which is the case for the other user's file.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) {
      EXPECT_EQ(local.read("foreign.txt"), "keep me\n");
    }
    std::filesystem::remove(path);
  }
  // The session still captures to a proper file afterwards.
  const std::string good = local.str() + "/good.txt";
  // After all the refusals the same session can still capture, and the new file is created as
  // 0600.
  EXPECT_EQ(engine_.ftp_capture(h, 0, good.c_str(), 0), 0);
  EXPECT_EQ(Mode(good), 0600u);
  EXPECT_EQ(engine_.ftp_capture(h, 0, nullptr, 0), 0);
  engine_.ftp_close(h);
}

TEST_F(CaptureFile, AWriteThatFailsEndsTheCaptureAndSaysSo) {
  auto server = StartServer(root_);
  TempDir local;
  const std::string path = local.str() + "/control.txt";
  const FtpHandle h = Open(*server);
  std::string trace;
  // The trace callback appends each text it is given to `trace`.
  ASSERT_EQ(engine_.ftp_set_trace(
                h,
                [](void* context, const char* text, int length) {
                  static_cast<std::string*>(context)->append(text,
                                                             static_cast<std::size_t>(length));
                  return 1;
                },
                &trace),
            0);
  ASSERT_EQ(engine_.ftp_capture(h, 0, path.c_str(), 0), 0);
  // A file that may not grow past 8 bytes stands for a full disk.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
  // test process.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int login = engine_.ftp_login(h, "alice", "secret");
  // The old limit and signal handling are restored straight after the login, so nothing later in
  // the test is cut at 8 bytes.
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(login, 0);
  // The session goes on; the trace tells why the file ends early.
  EXPECT_NE(trace.find("Capture stopped"), std::string::npos) << trace;
  // The 8-byte limit cuts the first write inside the USER line, and nothing is written after the
  // capture stops.
  EXPECT_EQ(local.read("control.txt"), "USER ali");
  EXPECT_EQ(engine_.ftp_capture(h, 0, nullptr, 0), 0);
  engine_.ftp_close(h);
}

}  // namespace
}  // namespace trelvo::test
