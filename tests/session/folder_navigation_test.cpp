/*
 * Tests remote folder navigation against a scripted engine and scripted prompts installed as
 * program seams. They cover reading a PWD reply per host type, building the target for entering a
 * subfolder, and refreshing the tree and section from PWD. Depth is checked both by counting from
 * the reply and, for VMS types, by walking up with CDUP and changing back. Entering a folder is
 * checked for failure messages and for lost connections that take the host out of the tree.
 * NavigationTest places the connected host in section 2 of tree 0. VmsEngine imitates a VMS server
 * whose current folder is a stack of names.
 */
#include "session/folder_navigation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "model/host_types.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "support/scripted_engine.h"
#include "support/scripted_prompts.h"
#include "support/seams.h"

namespace trelvo::test {
namespace {

TEST(ReadPwdReplyTest, EachHostTypeReadsItsReply) {
  struct Case {
    int type;
    char separator;
    const char* reply;
    const char* path;
    const char* name;
  };
  // Trailing separators are dropped ("/pub/" gives "/pub"), and an apostrophe also opens the
  // quoted path. Unquoted UNIX and VM replies give empty results, while UCX and FTP DOS read the
  // unquoted path with trailing spaces removed. AS/400 takes the whole reply as both path and
  // name. MultiNet, VM and most MVS rows use the whole path as the name.
  const Case cases[] = {
      {HOST_UNIX, '/', "257 \"/home/smith\" is the current directory.", "/home/smith", "smith"},
      {HOST_UNIX, '/', "257 \"/\" is the current directory.", "/", ""},
      {HOST_UNIX, '/', "257 \"/pub/\"", "/pub", "pub"},
      {HOST_UNIX, '/', "257 '/quoted\" by apostrophe", "/quoted", "quoted"},
      {HOST_UNIX, '/', "257 /no/quotes here", "", ""},
      {HOST_UNIX, '/', "", "", ""},
      {HOST_VMS_MULTINET, '/', "257 \"DISK$USER:[SMITH]\" is current directory.",
       "DISK$USER:[SMITH]", "DISK$USER:[SMITH]"},
      {HOST_WINDOWS_NT, '\\', "257 \"C:\\\" is current directory.", "C:\\", "\\"},
      {HOST_WINDOWS_NT, '\\', "257 \"\\TEMP\\\" is current directory.", "\\TEMP", "TEMP"},
      {HOST_WINDOWS_NT, '\\', "257 \"/users/smith/\"", "/users/smith", "/users/smith"},
      {HOST_VMS_UCX, '/', "257 DISK$USER:[SMITH.WORK] is current directory.",
       "DISK$USER:[SMITH.WORK]", "SMITH.WORK"},
      {HOST_VMS_UCX_2, '/', "257", "", ""},
      {HOST_FTP_DOS, '\\', "257 Current directory is C:\\FTP\\PUB  ", "C:\\FTP\\PUB", "PUB"},
      {HOST_IBM_MVS_3, '/', "257 \"'SMITH.DATA.'\" is working directory.", "'SMITH.DATA.'",
       "'SMITH.DATA.'"},
      {HOST_IBM_MVS_2, '/', "257 \"SMITH.\" is working directory.", "SMITH", "SMITH"},
      {HOST_IBM_MVS_4, '/', "257 \".\"", ".", "."},
      {HOST_IBM_VM, '/', "257 \"SMITH.191\" is working directory.", "SMITH.191", "SMITH.191"},
      {HOST_IBM_VM, '/', "257 SMITH.191 is working directory.", "", ""},
      {HOST_IBM_AS_400, '/', "257 SMITH is current library.", "257 SMITH is current library.",
       "257 SMITH is current library."},
  };
  for (const Case& c : cases) {
    PwdReading r = ReadPwdReply(c.reply, c.type, c.separator);
    EXPECT_EQ(r.path, c.path) << c.type << " " << c.reply;
    EXPECT_EQ(r.folderName, c.name) << c.type << " " << c.reply;
  }
}

TEST(SubfolderTargetTest, TargetFollowsTheHostType) {
  struct Case {
    int type;
    const char* current;
    const char* target;
  };
  // VMS types keep the device up to the colon and add a relative "[.WORK]". Without a bracket only
  // ".WORK]" remains. DOS and OS/2 use the bare name, NT ".\WORK", and every other type "./WORK".
  const Case cases[] = {
      {HOST_VMS_MULTINET, "DISK$USER:[SMITH]", "DISK$USER:[.WORK]"},
      {HOST_VMS_UCX, "DISK$USER:[SMITH.A]", "DISK$USER:[.WORK]"},
      {HOST_VMS_PROCESS, "NOBRACKET", ".WORK]"},
      {HOST_DOS, "/x", "WORK"},
      {HOST_IBM_OS2, "/x", "WORK"},
      {HOST_WINDOWS_NT, "\\x", ".\\WORK"},
      {HOST_UNIX, "/x", "./WORK"},
      {HOST_IBM_MVS_3, "'X'", "./WORK"},
      {HOST_TEMPLATE, "/x", "./WORK"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubfolderTarget("WORK", c.current, c.type), c.target) << c.type;
}

// The seams hold pointers to the fixture's engine and prompts. TearDown installs empty seams so no
// later test reaches the destroyed objects.
class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState(2);
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    InstallSeams(std::move(seams));
    TreeSection& s = section();
    s.connected = 1;
    s.sessionHandle = 7;
    s.displayName = "host.example";
    Tree& t = App().trees[0];
    t.count = 4;  // two drives, this host, "Remote Connections"
    t.current = 2;
  }
  void TearDown() override { InstallSeams({}); }
  TreeSection& section() { return App().trees[0].sections[2]; }
  int depth() { return App().trees[0].depth[2]; }
  void connectAs(int type, char separator) {
    section().hostType = type;
    section().separator = separator;
  }

  ScriptedEngine engine;
  ScriptedPrompts prompts;
};

TEST_F(NavigationTest, RefreshWritesTreeAndSection) {
  connectAs(HOST_UNIX, '/');
  engine.scriptReply("ftp_pwd", "257 \"/home/smith\" is the current directory.");
  EXPECT_EQ(RefreshRemoteFolder(0, 2), 0);
  EXPECT_EQ(App().trees[0].path.view(), "/home/smith");
  EXPECT_EQ(App().trees[0].folderName.view(), "smith");
  EXPECT_EQ(section().currentFolder.view(), "/home/smith");

  // A failing PWD returns the engine's code, and the tree path is left empty.
  engine.script("ftp_pwd", 421);
  EXPECT_EQ(RefreshRemoteFolder(0, 2), 421);
  EXPECT_EQ(App().trees[0].path.view(), "");

  // A section not marked connected makes the refresh return 3.
  section().connected = 0;
  EXPECT_EQ(RefreshRemoteFolder(0, 2), 3);
}

TEST_F(NavigationTest, DepthCountsSeparators) {
  struct Case {
    int type;
    char separator;
    const char* reply;
    int depth;
  };
  // The counts: "/home/smith" gives 3 and "/" gives 1. A reply without quotes gives 1, as does any
  // VM or MVS path. The NT "C:\TEMP\SUB" gives 3, and the unquoted AS/400 "/QSYS.LIB/SMITH.LIB"
  // also gives 3.
  const Case cases[] = {
      {HOST_UNIX, '/', "257 \"/home/smith\"", 3},
      {HOST_UNIX, '/', "257 \"/\"", 1},
      {HOST_UNIX, '/', "257 no quotes", 1},
      {HOST_WINDOWS_NT, '\\', "257 \"C:\\TEMP\\SUB\"", 3},
      {HOST_IBM_VM, '/', "257 \"A/B/C\"", 1},
      {HOST_IBM_MVS_2, '/', "257 \"A/B\"", 1},
      {HOST_IBM_AS_400, '/', "257 /QSYS.LIB/SMITH.LIB", 3},
  };
  for (const Case& c : cases) {
    connectAs(c.type, c.separator);
    engine.scriptReply("ftp_pwd", c.reply);
    ASSERT_EQ(RefreshRemoteFolder(0, 2), 0);
    ComputeFolderDepth(0, 2);
    EXPECT_EQ(depth(), c.depth) << c.reply;
    // A fresh engine each row keeps one row's scripted reply from reaching the next.
    engine = ScriptedEngine();
  }
}

// A VMS server whose current folder is a path of nested names: CDUP drops
// the last one (the root is [000000]), CWD to the starting folder returns.
class VmsEngine : public ScriptedEngine {
 public:
  // start_ keeps the starting folder so a CWD to it can restore the path. With refuseUp, CDUP
  // reports success without moving.
  VmsEngine(std::vector<std::string> path, bool refuseUp = false)
      : path_(std::move(path)), start_(path_), refuseUp_(refuseUp) {}

  int ftp_pwd(FtpHandle h, char* reply, int size) override {
    // The base call records the PWD; its reply is then overwritten with the simulated current
    // folder.
    ScriptedEngine::ftp_pwd(h, reply, size);
    std::snprintf(reply, static_cast<std::size_t>(size), "257 \"%s\" is current directory.",
                  folder(path_).c_str());
    return 0;
  }
  int ftp_cdup(FtpHandle h) override {
    int result = ScriptedEngine::ftp_cdup(h);
    // A CDUP moves only if the base call succeeded and the engine is not refusing. At the root, an
    // empty path, it stays at [000000].
    if (result == 0 && !refuseUp_ && !path_.empty()) path_.pop_back();
    return result;
  }
  int ftp_chdir(FtpHandle h, const char* path) override {
    chdirs.emplace_back(path);
    // Only the exact starting folder string restores the path; every CWD is recorded either way.
    if (path == folder(start_)) path_ = start_;
    return ScriptedEngine::ftp_chdir(h, path);
  }
  // {"A","B"} gives "DISK$USER:[A.B]", and an empty path gives the root "DISK$USER:[000000]".
  static std::string folder(const std::vector<std::string>& path) {
    if (path.empty()) return "DISK$USER:[000000]";
    std::string f = "DISK$USER:[";
    for (std::size_t i = 0; i < path.size(); ++i) f += (i ? "." : "") + path[i];
    return f + "]";
  }
  std::vector<std::string> chdirs;

 private:
  std::vector<std::string> path_;
  std::vector<std::string> start_;
  bool refuseUp_;
};

class VmsNavigationTest : public NavigationTest {
 protected:
  // The depth computation runs against the given VmsEngine with the '/' separator.
  void walk(VmsEngine& server, int type = HOST_VMS_MULTINET) {
    test::UseEngine(server);
    connectAs(type, '/');
    ComputeFolderDepth(0, 2);
  }
};

TEST_F(VmsNavigationTest, WalkCountsUpToTheRootAndReturns) {
  VmsEngine server({"SMITH", "WORK", "SRC"});
  walk(server);
  EXPECT_EQ(depth(), 3);
  // Three names give depth 3, and the walk ends with one CWD back to the starting folder.
  EXPECT_EQ(server.chdirs, std::vector<std::string>{"DISK$USER:[SMITH.WORK.SRC]"});
  EXPECT_EQ(section().currentFolder.view(), "DISK$USER:[SMITH.WORK.SRC]");
}

TEST_F(VmsNavigationTest, FolderBelowTheRootHasDepthOneAndIsReturnedTo) {
  VmsEngine server({"SMITH"});
  walk(server);
  EXPECT_EQ(depth(), 1);
  // The first step up reached [000000]; the session goes back where it was.
  EXPECT_EQ(server.chdirs, std::vector<std::string>{"DISK$USER:[SMITH]"});
  EXPECT_EQ(section().currentFolder.view(), "DISK$USER:[SMITH]");
}

// CDUP succeeding without moving, and CDUP failing with 550, both give depth 1. In neither case
// does a CWD back follow.
TEST_F(VmsNavigationTest, ServerRefusingToGoUpGivesDepthOne) {
  VmsEngine stays({"SMITH", "WORK"}, /*refuseUp=*/true);
  walk(stays);
  EXPECT_EQ(depth(), 1);
  EXPECT_TRUE(stays.chdirs.empty());

  VmsEngine failing({"SMITH", "WORK"});
  failing.script("ftp_cdup", 550);
  walk(failing, HOST_VMS_UCX);
  EXPECT_EQ(depth(), 1);
  EXPECT_TRUE(failing.chdirs.empty());
}

// Forty levels never reach [000000], so the walk stops after 24 CDUPs at depth 25 and still
// returns once to the starting folder.
TEST_F(VmsNavigationTest, WalkThatNeverReachesTheRootStopsAt25) {
  std::vector<std::string> deep(40, "L");
  VmsEngine server(deep);
  walk(server, HOST_VMS_PROCESS);
  EXPECT_EQ(depth(), 25);
  EXPECT_EQ(server.count("ftp_cdup"), 24);
  EXPECT_EQ(server.chdirs.size(), 1u);
  EXPECT_EQ(section().currentFolder.view(), VmsEngine::folder(deep));
}

TEST_F(NavigationTest, EnterReportsFailuresAndLostConnections) {
  connectAs(HOST_UNIX, '/');
  EnterRemoteFolder("docs", 0, 2);
  EXPECT_EQ(engine.last("ftp_chdir")->args[0], "./docs");
  EXPECT_TRUE(prompts.messages.empty());

  engine.script("ftp_chdir", 550);
  EnterRemoteFolder("secret", 0, 2);
  ASSERT_EQ(prompts.messages.size(), 1u);
  // Code 550 adds "Access Denied" to the message, and the caption is the host's display name. Code
  // 501 below gets the plain wording.
  EXPECT_EQ(prompts.messages[0].text, "./secret : Unable to change to new folder, Access Denied");
  EXPECT_EQ(prompts.messages[0].caption, "host.example");

  engine.script("ftp_chdir", 501);
  EnterRemoteFolder("x", 0, 2);
  EXPECT_EQ(prompts.texts().back(), "./x : Unable to change to new folder");

  // Two results are scripted for ftp_chdir before the lost-connection case.
  engine.script("ftp_chdir", -3);
  engine.script("ftp_chdir", 3);
  EnterRemoteFolder("gone", 0, 2);
  // A lost connection takes the host's section out of the tree, count 4 to 3. The message carries
  // the program caption instead of the host's name.
  EXPECT_EQ(prompts.texts().back(),
            "Connection was closed by host, please connect again:  host.example");
  EXPECT_EQ(prompts.messages.back().caption, "Kalvenor FTP Client");
  // The host left the tree; a second loss is not reported again.
  EXPECT_EQ(App().trees[0].count, 3);
  std::size_t shown = prompts.messages.size();
  EnterRemoteFolder("gone", 0, 2);
  EXPECT_EQ(prompts.messages.size(), shown);
}

TEST_F(NavigationTest, AnEarlierHostTakenOutMeanwhileDoesNotHideThisOnesLoss) {
  // A second host after this one; both drop at once, the first one's event
  // arriving while the second changes folder.
  Tree& t = App().trees[0];
  // Copies "Remote Connections" one slot down, so a second host can sit at index 3 with this host
  // still at 2.
  t.sections[4] = t.sections[3];
  TreeSection& second = t.sections[3];
  second.connected = 1;
  second.sessionHandle = 9;
  second.displayName = "second.example";
  second.hostType = HOST_UNIX;
  t.count = 5;
  t.current = 3;
  // During the second host's CWD, the first host is taken out, which shifts the second host down
  // to index 2. The loss must still be reported for second.example, with its handle 9 closed and
  // the count falling from 5 to 3.
  engine.onCall = [](const EngineCall& c) {
    if (c.method != "ftp_chdir") return;
    App().trees[0].sections[2].connected = 0;
    RemoveSection(0, 2);
  };
  engine.script("ftp_chdir", -3);
  EnterRemoteFolder("docs", 0, 3);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{
                "Connection was closed by host, please connect again:  second.example"});
  EXPECT_EQ(t.count, 3);
  EXPECT_EQ(engine.last("ftp_close")->handle, 9);
}

}  // namespace
}  // namespace trelvo::test
