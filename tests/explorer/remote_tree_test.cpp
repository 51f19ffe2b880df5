// The tree over remote hosts with a scripted engine: connecting into a
// tree, descending and going up, the connection limit, disconnecting and
// section removal, lost connections, and the IBM kinds.
#include <algorithm>
#include <deque>

#include "model/host_types.h"
#include "model/sections.h"
#include "explorer/connection_commands.h"
#include "explorer_fixture.h"
#include "support/scripted_engine.h"
#include "support/seams.h"

namespace trelvo::test {
namespace {

// A UNIX long-listing line for a folder: the leading 'd' marks it, and the name comes last.
std::string DirLine(const std::string& name) {
  return "drwxr-xr-x   2 smith  users      4096 Jan 01 00:00 " + name;
}
// The same shape for a regular file of `size` bytes.
std::string FileLine(const std::string& name, int size) {
  return "-rw-r--r--   1 smith  users  " + std::to_string(size) + " Jan 01 00:00 " + name;
}

// PWD answers from a queue of its own that a test can refill at any time;
// the last answer repeats.
class PwdEngine : public ScriptedEngine {
 public:
  // Answers not yet used, oldest first.
  std::deque<std::string> pwds;
  // Repeated whenever the queue is empty; it starts as the root reply.
  std::string lastPwd = "257 \"/\" is cwd.";
  // The base call still runs, so the call is recorded and keeps its scripted result. Only the
  // reply text is replaced.
  int ftp_pwd(FtpHandle h, char* reply, int size) override {
    const int result = ScriptedEngine::ftp_pwd(h, reply, size);
    if (!pwds.empty()) {
      lastPwd = pwds.front();
      pwds.pop_front();
    }
    // With size 0 there is no room even for the terminator, so reply is left alone. Otherwise at
    // most size-1 characters are copied: with size 8, "257 \"/\" is cwd." (15 chars) becomes its
    // first 7, 257 "/".
    if (size > 0) {
      const std::size_t n = std::min(lastPwd.size(), static_cast<std::size_t>(size - 1));
      lastPwd.copy(reply, n);
      reply[n] = '\0';
    }
    return result;
  }
  // Wraps each folder in the 257 reply form and queues them in order.
  void pwd(std::initializer_list<const char*> folders) {
    for (const char* f : folders) pwds.push_back(std::string("257 \"") + f + "\" is cwd.");
  }
};

// Fixture with two drives per tree over the PWD-queueing scripted engine.
class RemoteTree : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    startWithDrives(2);
    test::UseEngine(engine);
  }
  // The Connect command into the active tree: the dialog answers with a
  // host of `hostType` whose session gets `handle`; PWD answers `pwd` (and
  // the replies queued after it), the first listing gives `lines`.
  void connect(const std::string& host, FtpHandle handle, std::vector<std::string> pwds,
               std::vector<std::string> lines, int hostType = HOST_UNIX) {
    // ftp_open is scripted to return `handle`, which becomes the session handle checked later, for
    // instance by ftp_close.
    engine.script("ftp_open", handle);
    for (std::string& p : pwds) engine.pwds.push_back("257 \"" + p + "\" is cwd.");
    engine.scriptListing(std::move(lines));
    ConnectParameters p;
    p.hostName = host;
    p.hostType = hostType;
    p.login = "smith";
    p.password = "pw";
    dialogs.connect = p;
    ConnectCommand(*doc);
  }
  // Each host connected this way opens at "/" with the single folder "a", so it adds a header line
  // and one subfolder line.
  void connectAt(int tree, const std::string& host, FtpHandle handle) {
    App().activeTree = tree;
    connect(host, handle, {"/"}, {DirLine("a")});
  }

  PwdEngine engine;
};

TEST_F(RemoteTree, ConnectDescendAndGoUp) {
  // The three PWD answers (/pub, /, /pub) put the host inside /pub with "/" as its parent line. Of
  // the listing, only docs and src reach the tree.
  connect("ftp.example", 7, {"/pub", "/", "/pub"},
          {DirLine("docs"), FileLine("b.txt", 5), DirLine("src"), FileLine("A.txt", 2)});
  const std::string d0 = lineAt(0).text, d1 = lineAt(1).text;
  EXPECT_EQ(lines(), (std::vector<Line>{{d0, kImgDriveFolded},
                                        {d1, kImgDriveFolded},
                                        {"smith@ftp.example", kImgHostUnfolded},
                                        {"/", kImgParent},
                                        {"pub", kImgCurrentOpen},
                                        {"docs", kImgFolderMore},
                                        {"src", kImgFolderLast},
                                        {"Remote Connections", kImgNodeFolded}}));
  // Four sections: two drives, the host and the node. current 2 is the host's section.
  EXPECT_EQ(App().trees[0].count, 4);
  EXPECT_EQ(App().trees[0].current, 2);
  EXPECT_EQ(tree().firstItem(3), 7);
  // The current folder line "pub" is selected, not the host header.
  EXPECT_EQ(tree().items().selected(), 4);
  EXPECT_TRUE(frame.disconnectAvailable);
  EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [smith@ftp.example - Binary]");
  EXPECT_EQ(prompts.statusTexts.back(), "Connected to host :smith@ftp.example (not encrypted)");
  // Only files reach the list, and they come out as A.txt then b.txt, not in listing order.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"A.txt", "b.txt"}));
  EXPECT_EQ(ConnectionManager().connectRequest[0], 0);

  engine.pwd({"/pub/docs"});
  engine.scriptListing({FileLine("readme", 1)});
  select("docs");
  // The descent changes folder relative to the current one, not by full path.
  EXPECT_EQ(engine.last("ftp_chdir")->args[0], "./docs");
  EXPECT_EQ(App().trees[0].depth[2], 3);
  EXPECT_EQ(lineAt(3), (Line{"/pub", kImgParent}));
  // docs has no subfolders in its listing, so it takes the plain current image, and the node
  // follows directly.
  EXPECT_EQ(lineAt(4), (Line{"docs", kImgCurrentPlain}));
  EXPECT_EQ(lineAt(5), (Line{"Remote Connections", kImgNodeFolded}));
  EXPECT_EQ(tree().firstItem(3), 5);
  EXPECT_EQ(rowNames(), std::vector<std::string>{"readme"});

  // Up: CDUP, the new folder, its parent for the parent line, then the listing.
  engine.pwd({"/pub", "/", "/pub"});
  engine.scriptListing({DirLine("docs"), DirLine("src")});
  tree().SelectItem(3);
  EXPECT_EQ(App().trees[0].depth[2], 2);
  EXPECT_EQ(lineAt(3), (Line{"/", kImgParent}));
  EXPECT_EQ(lineAt(4), (Line{"pub", kImgCurrentOpen}));
  EXPECT_EQ(tree().items().selected(), 4);
  // Back in /pub, the tree has the same shape as right after connecting.
  EXPECT_EQ(tree().firstItem(3), 7);
  EXPECT_EQ(App().busy, 0);
}

// Each host joins tree 0 and adds one section.
TEST_F(RemoteTree, ConnectionLimitOfATree) {
  // 2 drives + the node: 23 hosts make 26 sections; the 23rd came in at 25.
  for (int i = 0; i < 23; ++i) connectAt(0, "h" + std::to_string(i), 10 + i);
  ASSERT_EQ(App().trees[0].count, 26);
  EXPECT_TRUE(prompts.messages.empty());
  // The tree itself refuses the next one.
  ConnectionManager().connectRequest[0] = 1;
  // With the request flag set, broadcasting kHintUpperTree makes the full upper tree refuse. It
  // adds nothing and puts current back to previous.
  doc->UpdateAllViews(nullptr, kHintUpperTree);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "Too Many Connections in Upper Tree, Unable to connect");
  EXPECT_EQ(App().trees[0].count, 26);
  EXPECT_EQ(App().trees[0].current, App().trees[0].previous);
  // The Connect command goes to the lower tree, even with the upper one active.
  ConnectionManager().connectRequest[0] = 0;
  connectAt(0, "lower", 99);
  EXPECT_EQ(App().trees[1].count, 4);
  EXPECT_EQ(row("smith@lower", 1), 2);
}

TEST_F(RemoteTree, DisconnectingAHostAboveTheCurrentOne) {
  connectAt(0, "first", 11);
  engine.scriptListing({DirLine("x"), DirLine("y")});
  connectAt(0, "second", 12);
  ASSERT_EQ(App().trees[0].current, 3);
  const int last = tree().lastSelection();
  ASSERT_EQ(lineAt(last).text, "smith@second");

  // Choice 0 picks "smith@first", although the list preselects 1, the current host.
  frame.choices.push_back(0);
  DisconnectCommand(*doc);
  EXPECT_EQ(frame.choiceLists.back(), (std::vector<std::string>{"smith@first", "smith@second"}));
  EXPECT_EQ(frame.choicePreselected.back(), 1);
  EXPECT_EQ(engine.last("ftp_close")->handle, 11);
  // Removing the section above the current one moves current from 3 to 2 and moves the selection
  // up by the two removed lines.
  EXPECT_EQ(App().trees[0].current, 2);
  EXPECT_EQ(tree().lastSelection(), last - 2);  // "first" had a header and one subfolder
  EXPECT_EQ(tree().items().selected(), last - 2);
  EXPECT_EQ(lineAt(last - 2).text, "smith@second");
  // The node section starts three lines below smith@second's header: the header, its one
  // subfolder, then the node.
  EXPECT_EQ(tree().firstItem(3), last - 2 + 3);
  EXPECT_TRUE(frame.disconnectAvailable);
  EXPECT_EQ(App().busy, 0);
}

TEST_F(RemoteTree, RemovingTheLastHostFallsBackToADrive) {
  connectAt(0, "only", 11);
  // A marked row and pending transfer and rename flags are set up first, so the test can check
  // that removing the last host clears them.
  list().ClickMark(0, false);
  doc->transferRequest().sourceUpper = true;
  doc->requests().folderNameChanged = true;
  frame.choices.push_back(0);
  DisconnectCommand(*doc);
  // Two drives and the node remain.
  EXPECT_EQ(App().trees[0].count, 3);
  EXPECT_EQ(App().trees[0].current, 1);  // the last drive that can be entered
  EXPECT_FALSE(frame.disconnectAvailable);
  EXPECT_FALSE(doc->transferRequest().sourceUpper);
  EXPECT_FALSE(doc->requests().folderNameChanged);
  EXPECT_FALSE(doc->requests().half[0].relist);
  EXPECT_EQ(lines().back(), (Line{"Remote Connections", kImgNodeFolded}));
  // The node is now the last line.
  EXPECT_EQ(tree().firstItem(2), static_cast<int>(lines().size()) - 1);
  EXPECT_TRUE(list().rows().count() == 0);
  EXPECT_EQ(App().abortRequested, 1);
  // The status line is set to a single blank after the disconnect.
  EXPECT_EQ(prompts.statusTexts.back(), " ");
  EXPECT_EQ(App().busy, 0);

  // Without a host the command says so.
  DisconnectCommand(*doc);
  EXPECT_EQ(prompts.messages.back().text, "Connect to host before executing this command");
}

TEST_F(RemoteTree, LostConnectionOnAFolderChangeRemovesTheHost) {
  connect("gone", 11, {"/"}, {DirLine("docs")});
  // With this chdir result, the host section is dropped rather than the folder change being
  // reported.
  engine.script("ftp_chdir", -3);
  select("docs");
  EXPECT_EQ(App().trees[0].count, 3);
  EXPECT_EQ(row("smith@gone"), -1);
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages[0].text,
            "Connection was closed by host, please connect again:  smith@gone");
  EXPECT_EQ(App().busy, 0);
  EXPECT_TRUE(tree().items().redraw());
}

TEST_F(RemoteTree, HostDroppedByItsServerWhileTheOtherTreeIsBusy) {
  connectAt(0, "upper", 11);
  connectAt(1, "lowerhost", 12);
  ASSERT_EQ(App().trees[1].count, 4);
  // While the lower tree lists its folder, the upper host's server goes away.
  engine.scriptListing({DirLine("l1"), DirLine("l2"), FileLine("f", 1)});
  bool dropped = false;
  engine.beforeLine = [&](std::size_t i) {
    if (i == 1 && !dropped) {
      dropped = true;
      HandleConnectionEvent(11, 1);
    }
  };
  doc->tree(1).SelectItem(row("smith@lowerhost", 1));  // fold
  // The first select folds the host and the second unfolds it, which lists its folder and uses the
  // scripted listing.
  doc->tree(1).SelectItem(row("smith@lowerhost", 1));  // unfold: lists
  // The hook captures locals by reference, so it is cleared before anything else can call it.
  engine.beforeLine = nullptr;
  EXPECT_TRUE(dropped);
  EXPECT_EQ(row("smith@upper", 0), -1);
  EXPECT_EQ(App().trees[0].count, 3);
  EXPECT_EQ(lines(0).back(), (Line{"Remote Connections", kImgNodeFolded}));
  EXPECT_EQ(prompts.messages.back().text,
            "Connection was closed by host, please connect again: smith@upper");
  // The lower tree still finishes its own listing: two folder lines and one file row.
  EXPECT_EQ(lineAt(2, 1), (Line{"smith@lowerhost", kImgHostUnfolded}));
  EXPECT_EQ(lineAt(3, 1), (Line{"l1", kImgFolderMore}));
  EXPECT_EQ(lineAt(4, 1), (Line{"l2", kImgFolderLast}));
  EXPECT_EQ(rowNames(1), std::vector<std::string>{"f"});
  EXPECT_TRUE(frame.disconnectAvailable);
  EXPECT_EQ(App().busy, 0);
}

TEST_F(RemoteTree, IbmHostKinds) {
  connect("mvs", 11, {"'SMITH.'"}, {}, HOST_IBM_MVS_2);
  const std::vector<Line> before = lines();
  // An MVS header selection beeps once and changes no line.
  select("smith@mvs");
  EXPECT_EQ(frame.beeps, 1);
  EXPECT_EQ(lines(), before);

  connect("vm", 12, {"SMITH.191"}, {}, HOST_IBM_VM);
  const int header = row("smith@vm");
  ASSERT_GE(header, 0);
  EXPECT_EQ(lineAt(header + 1), (Line{"SMITH.191", kImgCurrentPlain}));
  // Selecting a VM header asks for a partition. The chosen name is used for the chdir and its
  // account text is sent with ftp_account. The line under the header then shows the new partition.
  frame.partitions.push_back(PartitionChoice{"SMITH.192", "acct"});
  engine.scriptListing({});
  tree().SelectItem(header);
  EXPECT_EQ(engine.last("ftp_chdir")->args[0], "SMITH.192");
  EXPECT_EQ(engine.last("ftp_account")->args[0], "acct");
  EXPECT_EQ(lineAt(header + 1), (Line{"SMITH.192", kImgCurrentPlain}));
  EXPECT_EQ(tree().items().selected(), header + 1);
  // Cancel gives the previous selection back.
  tree().SelectItem(header);
  EXPECT_EQ(tree().items().selected(), header + 1);
}

TEST_F(RemoteTree, HostListMapping) {
  connectAt(0, "u1", 11);
  connectAt(0, "u2", 12);
  connectAt(1, "l1", 13);
  EXPECT_EQ(HostListNames(), (std::vector<std::string>{"smith@u1", "smith@u2", "smith@l1"}));
  struct Row {
    int item, tree, section;
  };
  // Host-list entries follow tree order, upper then lower. Sections 0 and 1 are drives, so the
  // first host in each tree is section 2. Indexes past the end (3) or negative map to tree and
  // section -1.
  for (Row r : {Row{0, 0, 2}, Row{1, 0, 3}, Row{2, 1, 2}, Row{3, -1, -1}, Row{-1, -1, -1}}) {
    HostChoice c = MapHostChoice(r.item);
    EXPECT_EQ(c.tree, r.tree) << r.item;
    EXPECT_EQ(c.section, r.section) << r.item;
  }
  // Entry 2 is smith@l1, the host connected last, with the lower tree active.
  EXPECT_EQ(HostListPreselect(), 2);
}

}  // namespace
}  // namespace trelvo::test
