// trelvo-cli's mirror against real servers: trees down and up with worker
// connections, hostile names, and -c continuing what a stopped copy left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "support/command_run.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Binary mode, so CR LF bytes are compared exactly as stored.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every path under `root`: "/" for a folder, size and hash for a file.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // Keys are paths relative to the root, so trees in different places compare equal. A folder maps
  // to "/", so an empty folder must exist on both sides to match.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string data = e.is_directory() ? std::string() : Read(e.path());
    out[e.path().lexically_relative(root).string()] =
        e.is_directory() ? "/"
                         : std::to_string(data.size()) + " bytes, hash " +
                               std::to_string(std::hash<std::string>{}(data));
  }
  return out;
}

// trelvo-cli in `folder`, logged in to `port`, running `script`.
CommandRun Cli(const TempDir& folder, const std::string& user, int port,
               const std::string& script) {
  // The script is written into the folder, so script.txt shows up in a snapshot of that folder.
  folder.write("script.txt", script);
  // The password comes from CLI_PW, so it never appears on the command line. Standard error is
  // merged into the output that the tests search.
  return RunCommand("cd '" + folder.str() + "' && CLI_PW=secret '" TRELVO_CLI_PATH "' --user " +
                    user + " --password-env CLI_PW 127.0.0.1 " + std::to_string(port) +
                    " < script.txt 2>&1");
}

std::unique_ptr<ServerProcess> Pyftpdlib(const TempDir& root, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--root", root.str(), "--user", "bob:secret"};
  // Extra arguments, such as a --handler choice, follow the login.
  args.insert(args.end(), more.begin(), more.end());
  return std::make_unique<ServerProcess>(FtpServerCommand(args));
}

TEST(CliMirror, TreesGoDownAndUpByteExact) {
  for (const bool vsftpd : {false, true}) {
    SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
    // The skip ends the whole test, after the pyftpdlib pass has already run.
    if (vsftpd && ::geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
    TempDir remote;
    TempDir local;
    remote.write("tree/a file.txt", "first file\r\nwith a CR LF\n");
    remote.write("tree/empty.txt", "");
    remote.write("tree/\u00fcn\u00efc\u00f8de/na\u00efve caf\u00e9.bin", PatternBytes(300000, 1));
    remote.write("tree/nested dir/deeper/x y.bin", PatternBytes(70000, 2));
    // Two files above, two single files and these twelve make the 16 that the summary must report.
    for (int i = 0; i < 12; ++i)
      remote.write("tree/nested dir/many/f" + std::to_string(i), PatternBytes(5000 + i, i));
    // A folder with no files, which a copy must still create.
    fs::create_directories(remote.path() / "tree/nested dir/empty folder");
    std::unique_ptr<ServerProcess> server =
        vsftpd ? std::make_unique<ServerProcess>(std::vector<std::string>{
                     "bash", std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh", "--root",
                     remote.str()})
               : Pyftpdlib(remote);
    ASSERT_TRUE(server->ok());
    // The vsftpd anonymous user uploads under /upload. substr(1) drops the leading slash to join
    // the path to the server's root.
    const std::string back = vsftpd ? "/upload/back" : "/back";

    // The first mirror downloads with three workers and the second uploads that copy back, so both
    // results are compared with the original tree.
    const CommandRun run =
        Cli(local, vsftpd ? "anonymous" : "bob", server->port(),
            "mirror -P 3 tree \"my copy\"\nmirror -R -P 3 \"my copy\" " + back + "\nbye\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Mirror: 16 of 16 files copied"), std::string::npos) << run.output;
    const auto tree = Snapshot(remote.path() / "tree");
    EXPECT_EQ(Snapshot(local.path() / "my copy"), tree);
    EXPECT_EQ(Snapshot(remote.path() / back.substr(1)), tree);
  }
}

TEST(CliMirror, HostileNamesAreRefusedAndNothingLandsOutsideTheTarget) {
  TempDir remote;
  TempDir local;
  auto server = Pyftpdlib(remote, {"--handler", "mirror_handlers.py:HostileTreeHandler"});
  ASSERT_TRUE(server->ok());
  // Only a change in /abs counts, not whether it existed before the test.
  const bool absBefore = fs::exists("/abs");

  const CommandRun run = Cli(local, "bob", server->port(), "mirror -P 2 / down\nbye\n");
  EXPECT_EQ(run.status, 1) << run.output;
  for (const char* refused : {"../x", "/abs", "a/b", "up"})
    EXPECT_NE(run.output.find(std::string("Not copied: ") + refused), std::string::npos)
        << refused << "\n"
        << run.output;
  // Only the target and the script: nothing beside or above them.
  const auto found = Snapshot(local.path());
  // The "down" folder, down/good.txt and script.txt: any fourth entry landed somewhere it should
  // not.
  EXPECT_EQ(found.size(), 3u);
  EXPECT_EQ(found.count("down/good.txt") + found.count("script.txt") + found.count("down"), 3u);
  EXPECT_EQ(Read(local.path() / "down/good.txt"), "contents\n");
  EXPECT_EQ(fs::exists("/abs"), absBefore);
}

TEST(CliMirror, ContinuesPartialFilesWithC) {
  TempDir remote;
  TempDir local;
  const std::string big = PatternBytes(1000000, 3);
  remote.write("tree/big.bin", big);
  remote.write("tree/small.txt", "small\n");
  auto server = Pyftpdlib(
      remote, {"--handler", "mirror_handlers.py:CutOnceHandler", "--option", "bytes=300000"});
  ASSERT_TRUE(server->ok());

  // The first download of big.bin is cut short: it fails and keeps its part.
  CommandRun run = Cli(local, "bob", server->port(), "mirror tree down\nbye\n");
  EXPECT_EQ(run.status, 1) << run.output;
  const fs::path part = local.path() / "down/big.bin.trelvo-part";
  // A missing part file counts as size 0, so the assertion fails instead of file_size throwing.
  ASSERT_EQ(fs::exists(part) ? fs::file_size(part) : 0, 300000u) << run.output;
  // Marked, so the result shows that the kept bytes were not fetched again.
  local.write("down/big.bin.trelvo-part", std::string(300000, 'X'));

  run = Cli(local, "bob", server->port(), "mirror -c -P 2 tree down\nbye\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // Only the bytes from 300000 on may come from the server; the X prefix proves the kept part was
  // reused.
  EXPECT_EQ(Read(local.path() / "down/big.bin"), std::string(300000, 'X') + big.substr(300000));
  EXPECT_EQ(Read(local.path() / "down/small.txt"), "small\n");
  EXPECT_FALSE(fs::exists(part));

  // Up: the server's shorter copy is continued, a whole one left alone.
  local.write("up/big.bin", big);
  local.write("up/small.txt", "small\n");
  // The server's 400000 bytes are shorter than the 1000000 local ones, so the upload appends from
  // offset 400000.
  remote.write("dst/big.bin", std::string(400000, 'Y'));
  // The same length as the local file but other contents. The unchanged result shows that -c
  // leaves a file of equal size alone.
  remote.write("dst/small.txt", "SMALL\n");
  run = Cli(local, "bob", server->port(), "mirror -R -c up /dst\nbye\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Read(remote.path() / "dst/big.bin"), std::string(400000, 'Y') + big.substr(400000));
  EXPECT_EQ(Read(remote.path() / "dst/small.txt"), "SMALL\n");
}

}  // namespace
}  // namespace trelvo::test
