// The folder walk against real servers: whether a server offers MLSD
// (pyftpdlib, pure-ftpd) or not (vsftpd), the walk plans the same copy, and
// where it does the files carry their exact times, which a download keeps
// without asking MDTM.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "engine/vossik_engine.h"
#include "listing/machine_listing.h"
#include "model/host_types.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "transfer/folder_walk.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Set below as both the access and the modification time of every regular file in the tree, and
// the exact value that each MLSD-listed, non-link file in the plan must carry.
constexpr std::time_t kFileTime = 1700000007;  // an odd second: no listing's rounding

// Appends each traced chunk to the std::string given as context and returns 0; the collected trace
// is searched for MLSD commands and printed when a check fails.
int TraceInto(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 0;
}

// One server to walk against: its launch command, the user to log in as, and what its trace and
// plan must show.
struct Server {
  const char* name;
  std::vector<std::string> command;  // the root is appended
  const char* user;
  bool mlsd;         // its MLSD listings tell the files' times
  int mlsdCommands;  // MLSD sent: one per folder with files, or one refused
  // Such a server is skipped without a failure when the test does not run as root.
  bool needsRoot;
};

// The plan as text: folders, files (with the link mark) and refusals.
std::string PlanText(const FolderCopyPlan& plan) {
  // The order is fixed (folders, then files, then refusals), so two servers give equal text only
  // when they plan the same items in the same order.
  std::string text;
  for (const PlannedFolder& f : plan.folders) text += "folder " + f.path + "\n";
  for (const PlannedFile& f : plan.files)
    text += "file " + f.sourceFolder + " " + f.sourceName + " -> " + f.targetFolder + " " +
            f.targetName + (f.viaLink ? " (link)" : "") + "\n";
  for (const RefusedEntry& r : plan.refused) text += RefusedEntryText(r) + "\n";
  return text;
}

TEST(FolderWalkServers, TheSamePlanWithOrWithoutMlsd) {
  TempDir root;
  // The served root gets 0755 so that a server process running as another user can read it.
  fs::permissions(root.path(), fs::perms(0755));
  root.write("tree/a.txt", "a");
  root.write("tree/sub/b.bin", std::string(5000, 'b'));
  root.write("tree/sub/deeper/c", "c");
  // flink points to a file and dlink to a folder: the plan must copy the first as a link and
  // refuse the second.
  fs::create_symlink("a.txt", root.path() / "tree/flink");
  fs::create_symlink("sub", root.path() / "tree/dlink");
  for (const auto& e : fs::recursive_directory_iterator(root.path())) {
    // Links are skipped because chmod and utimensat (flags 0) follow a link to its target; each
    // target gets its mode and time through its own entry anyway.
    if (e.is_symlink()) continue;
    ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    if (e.is_regular_file()) {
      const struct timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), times, 0), 0);
    }
  }
  // The folder holding the server launch scripts, given by the build.
  const std::string dir = TRELVO_TEST_SERVERS_DIR;
  const Server servers[] = {
      {"pyftpdlib", FtpServerCommand({"--user", "alice:secret", "--root"}), "alice", true, 3,
       false},
      {"pyftpdlib refusing MLSD",
       FtpServerCommand({"--user", "alice:secret", "--handler",
                         "mlsd_handlers.py:RefusedMlsdHandler", "--root"}),
       "alice", false, 1, false},
      {"pure-ftpd", {"bash", dir + "/pure-ftpd.sh", "--root"}, "alice", true, 3, true},
      {"vsftpd", {"bash", dir + "/vsftpd.sh", "--root"}, "anonymous", false, 0, true},
  };
  // Holds the plan text of the first server that actually runs; every later server must produce
  // exactly the same text.
  std::string first;
  for (const Server& s : servers) {
    SCOPED_TRACE(s.name);
    if (s.needsRoot && ::geteuid() != 0) continue;
    // pure-ftpd is also skipped when its binary is found in neither install location.
    if (std::string(s.name) == "pure-ftpd" && ::access("/usr/sbin/pure-ftpd", X_OK) != 0 &&
        ::access("/opt/trelvo-test/pure-ftpd/usr/sbin/pure-ftpd", X_OK) != 0)
      continue;
    std::vector<std::string> command = s.command;
    command.push_back(root.str());
    ServerProcess server(command);
    ASSERT_TRUE(server.ok());
    // fs::remove deletes only a file or an empty folder and does nothing when the path is absent,
    // so a run without vsftpd is unaffected.
    fs::remove(root.path() / "upload");  // vsftpd's upload folder
    VossikEngine engine;
    const FtpHandle h = engine.ftp_open(0, "127.0.0.1", server.port());
    ASSERT_TRUE(IsValidHandle(h));
    ASSERT_EQ(engine.ftp_login(h, s.user, "secret"), 0);
    // MLSD is allowed for every server; whether it is actually sent depends on the server, and the
    // count is checked below.
    SetMachineListingAllowed(h, true);
    std::string trace;
    engine.ftp_set_trace(h, TraceInto, &trace);

    // /copy is only a name in the plan: planning writes nothing locally.
    const FolderCopyPlan plan = PlanRemoteFolderCopy(
        engine, h, FolderEnd::Remote("/tree", HOST_UNIX, '/'), FolderEnd::Local("/copy"));
    EXPECT_EQ(plan.result, 0) << trace;
    const std::string text = PlanText(plan);
    // PlanText always holds at least the folder lines, so the expected text is never empty once a
    // server has run, and only that first server is checked for content.
    if (first.empty()) {
      first = text;
      EXPECT_NE(text.find("file /tree flink -> /copy flink (link)"), std::string::npos) << text;
      EXPECT_NE(text.find("Not copied: dlink in /tree: a link to a folder is not followed"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("file /tree/sub/deeper c -> /copy/sub/deeper c"), std::string::npos)
          << text;
    } else {
      EXPECT_EQ(text, first);
    }
    // Counts the bare MLSD commands in the trace, stepping one character past each match. For
    // pyftpdlib this gives 3, one each for /tree, /tree/sub and /tree/sub/deeper.
    std::size_t sent = 0;
    for (auto at = trace.find("MLSD\r\n"); at != std::string::npos;
         at = trace.find("MLSD\r\n", at + 1))
      ++sent;
    EXPECT_EQ(sent, static_cast<std::size_t>(s.mlsdCommands)) << trace;
    for (const PlannedFile& f : plan.files) {
      SCOPED_TRACE(f.sourceName);
      // Only MLSD servers report times, and a link entry does not carry its target's time. For
      // pyftpdlib, a.txt, b.bin and c get kFileTime and flink gets none.
      if (s.mlsd && !f.viaLink) {
        EXPECT_EQ(f.modified, std::optional<std::time_t>(kFileTime));
      } else {
        EXPECT_FALSE(f.modified.has_value());
      }
    }
    engine.ftp_close(h);
  }
}

}  // namespace
}  // namespace trelvo::test
