// Folder copies in every direction against real servers on loopback
// (pyftpdlib and vsftpd): a tree with nested folders, an empty folder, an
// empty file, spaces and UTF-8 in names arrives byte-exact.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "engine/vossik_engine.h"
#include "model/host_types.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "transfer/folder_copy_run.h"
#include "transfer/folder_walk.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Builds the shared tree under root/top: a text file mixing CR LF and LF, an empty file, a binary
// in a folder with a UTF-8 name, a nested binary, a one-byte file and an empty folder. That is
// five files, 25 + 0 + 300000 + 70000 + 1 = 370026 bytes.
void MakeTree(const TempDir& root, const std::string& top) {
  root.write(top + "/a file.txt", "first file\r\nwith a CR LF\n");
  root.write(top + "/empty.txt", "");
  root.write(top + "/\u00fcn\u00efc\u00f8de/na\u00efve caf\u00e9.bin", PatternBytes(300000, 1));
  root.write(top + "/nested dir/deeper/x y.bin", PatternBytes(70000, 2));
  root.write(top + "/nested dir/n.txt", "n");
  fs::create_directories(root.path() / top / "nested dir" / "empty folder");
}

// Every path under `root` with its size and a hash of its content ("/" for
// a folder).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The default iterator options do not descend through folder links.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().lexically_relative(root).string();
    if (e.is_directory()) {
      out[rel] = "/";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      const std::string data(std::istreambuf_iterator<char>(in), {});
      // The hashes are compared only within one run, so their values need not be stable across
      // builds.
      out[rel] = std::to_string(data.size()) + " bytes, hash " +
                 std::to_string(std::hash<std::string>{}(data));
    }
  }
  return out;
}

// Joins run failures and planned refusals into one text for assertion output.
std::string Failures(const CopyRunOutcome& outcome, const FolderCopyPlan& plan) {
  std::string text;
  for (const CopyFailure& f : outcome.failures) text += f.item + ": " + f.reason + "\n";
  for (const RefusedEntry& r : plan.refused) text += RefusedEntryText(r) + "\n";
  return text;
}

class FolderCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.setConnectTimeout(std::chrono::seconds(3));
    engine.setReplyTimeout(std::chrono::seconds(5));
    engine.setDataTimeout(std::chrono::seconds(5));
  }
  std::unique_ptr<ServerProcess> pyftpdlib(const TempDir& root, const char* address,
                                           bool permitForeign = false) {
    // --permit-foreign is passed only for the direct server-to-server cases, where the outcome is
    // expected to be direct.
    std::vector<std::string> args{"--root", root.str(), "--user", "u:p", "--address", address};
    if (permitForeign) args.push_back("--permit-foreign");
    return std::make_unique<ServerProcess>(FtpServerCommand(args));
  }
  std::unique_ptr<ServerProcess> vsftpd(const TempDir& root, const char* address,
                                        bool permitForeign = false) {
    // vsftpd is started through a shell script in the test servers folder.
    std::vector<std::string> argv{"bash",      std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh",
                                  "--root",    root.str(),
                                  "--address", address};
    if (permitForeign) argv.push_back("--permit-foreign");
    return std::make_unique<ServerProcess>(argv);
  }
  FtpHandle login(const char* address, const ServerProcess& server, bool anonymous) {
    const FtpHandle h = engine.ftp_open(0, address, server.port());
    EXPECT_TRUE(IsValidHandle(h));
    // vsftpd is logged into anonymously, pyftpdlib as u with password p.
    EXPECT_EQ(anonymous ? engine.ftp_login(h, "anonymous", "") : engine.ftp_login(h, "u", "p"), 0);
    return h;
  }

  VossikEngine engine;
  TempDir local;
};

struct ServerKind {
  const char* name;
  bool vsftpd;
};

class FolderCopyServers : public FolderCopyTest,
                          public ::testing::WithParamInterface<ServerKind> {};

TEST_P(FolderCopyServers, DownloadAndUploadByteExact) {
  const bool vs = GetParam().vsftpd;
  // vsftpd cases are skipped unless the test runs as root.
  if (vs && geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  TempDir root;
  MakeTree(root, "tree");
  auto server = vs ? vsftpd(root, "127.0.0.1") : pyftpdlib(root, "127.0.0.1");
  ASSERT_TRUE(server->ok());
  const FtpHandle h = login("127.0.0.1", *server, vs);

  const fs::path down = local.path() / "down";
  // Downloads /tree into the local "down" folder; the run arguments give the engine, the source
  // session, and 0 for the local target.
  const FolderCopyPlan get = PlanRemoteFolderCopy(
      engine, h, FolderEnd::Remote("/tree", HOST_UNIX, '/'), FolderEnd::Local(down.string()));
  EXPECT_EQ(get.result, 0);
  const CopyRunOutcome got = RunFolderCopyPlan(get, {&engine, h, 0});
  EXPECT_TRUE(got.failures.empty() && get.refused.empty()) << Failures(got, get);
  // The five files and 370026 bytes of MakeTree; the snapshot also covers the empty folder and the
  // empty file.
  EXPECT_EQ(got.filesCopied, 5u);
  EXPECT_EQ(got.bytesCopied, 370026u);
  EXPECT_EQ(Snapshot(down), Snapshot(root.path() / "tree"));
  // Written beside, private until complete, and nothing left of that.
  for (const auto& e : fs::recursive_directory_iterator(down))
    EXPECT_FALSE(e.path().filename().string().starts_with(".trelvo-part-")) << e.path();

  // Under vsftpd the writes go below /upload; under pyftpdlib anywhere below its root.
  const std::string back = vs ? "/upload/back" : "/back";
  const FolderCopyPlan put =
      PlanLocalFolderCopy(FolderEnd::Local(down.string()), FolderEnd::Remote(back, HOST_UNIX, '/'));
  EXPECT_EQ(put.result, 0);
  // The server session now takes the target place, and 0 the source place.
  const CopyRunOutcome stored = RunFolderCopyPlan(put, {&engine, 0, h});
  EXPECT_TRUE(stored.failures.empty() && put.refused.empty()) << Failures(stored, put);
  // The uploaded copy of the download matches the original tree.
  EXPECT_EQ(Snapshot(root.path() / back.substr(1)), Snapshot(root.path() / "tree"));
  engine.ftp_close(h);
}

// Each row's name field becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Servers, FolderCopyServers,
                         ::testing::Values(ServerKind{"pyftpdlib", false},
                                           ServerKind{"vsftpd", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two servers on two loopback addresses: directly when both allow it,
// through this machine when they refuse.
struct BetweenCase {
  const char* name;
  bool permitForeign;
  bool vsftpdTarget;
};

class FolderCopyBetween : public FolderCopyTest,
                          public ::testing::WithParamInterface<BetweenCase> {};

TEST_P(FolderCopyBetween, ServerToServerByteExact) {
  const BetweenCase& row = GetParam();
  if (row.vsftpdTarget && geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  TempDir from, to;
  MakeTree(from, "tree");
  // Source and target listen on different loopback addresses, so a direct copy connects one server
  // to another address.
  auto source = pyftpdlib(from, "127.0.0.2", row.permitForeign);
  auto target = row.vsftpdTarget ? vsftpd(to, "127.0.0.3", row.permitForeign)
                                 : pyftpdlib(to, "127.0.0.3", row.permitForeign);
  ASSERT_TRUE(source->ok() && target->ok());
  const FtpHandle s = login("127.0.0.2", *source, false);
  const FtpHandle t = login("127.0.0.3", *target, row.vsftpdTarget);
  const std::string copy = row.vsftpdTarget ? "/upload/copy" : "/copy";
  const FolderCopyPlan plan =
      PlanRemoteFolderCopy(engine, s, FolderEnd::Remote("/tree", HOST_UNIX, '/'),
                           FolderEnd::Remote(copy, HOST_UNIX, '/'));
  EXPECT_EQ(plan.result, 0);
  CopyRunOptions options;
  // The staging folder is handed over in every case and must be empty afterwards, whether or not
  // it was used.
  options.stagingFolder = local.str();
  const CopyRunOutcome outcome = RunFolderCopyPlan(plan, {&engine, s, t}, options);
  EXPECT_TRUE(outcome.failures.empty()) << Failures(outcome, plan);
  // The run reports a direct copy exactly when the servers were started with --permit-foreign.
  EXPECT_EQ(outcome.direct, row.permitForeign);
  EXPECT_EQ(Snapshot(to.path() / copy.substr(1)), Snapshot(from.path() / "tree"));
  EXPECT_TRUE(fs::is_empty(local.path()));  // no staging file left
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderCopyBetween,
                         ::testing::Values(BetweenCase{"DirectPyftpdlib", true, false},
                                           BetweenCase{"ThroughThisMachinePyftpdlib", false, false},
                                           BetweenCase{"DirectToVsftpd", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A local copy copies a link to a file as that file and leaves out links to
// folders (no loop) and what is not a regular file.
TEST_F(FolderCopyTest, LocalCopyFollowsFileLinksOnly) {
  MakeTree(local, "tree");
  const fs::path tree = local.path() / "tree";
  // The links use relative targets: one points at a sibling file, "up" at the tree itself, which
  // would loop if followed.
  fs::create_symlink("a file.txt", tree / "link to a file");
  fs::create_directory_symlink("..", tree / "nested dir" / "up");
  ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
  const fs::path copy = local.path() / "copy";
  const FolderCopyPlan plan =
      PlanLocalFolderCopy(FolderEnd::Local(tree.string()), FolderEnd::Local(copy.string()));
  EXPECT_EQ(plan.result, 0);
  ASSERT_EQ(plan.refused.size(), 2u);
  std::map<std::string, Refusal> refused;
  for (const RefusedEntry& r : plan.refused) refused[r.name] = r.reason;
  EXPECT_EQ(refused["up"], Refusal::kLinkToFolder);
  EXPECT_EQ(refused["pipe"], Refusal::kNotRegularFile);

  // Both ends are local, so no engine or sessions are passed.
  const CopyRunOutcome outcome = RunFolderCopyPlan(plan, {});
  EXPECT_TRUE(outcome.failures.empty()) << Failures(outcome, plan);
  // The refused entries are removed from the source before the snapshot, so the expected map holds
  // only what should be copied, with the link read as the content of its target.
  fs::remove(tree / "nested dir" / "up");
  fs::remove(tree / "pipe");
  auto expected = Snapshot(tree);  // the link read as its file
  EXPECT_EQ(Snapshot(copy), expected);
  EXPECT_FALSE(fs::is_symlink(copy / "link to a file"));
}

}  // namespace
}  // namespace trelvo::test
