// The tree and file list over the real engine against pyftpdlib servers on
// loopback: a UNIX server, and scripted ones that answer as VMS and IBM MVS
// servers do.
#include <memory>

#include "model/host_types.h"
#include "engine/vossik_engine.h"
#include "explorer/connection_commands.h"
#include "explorer_fixture.h"
#include "support/seams.h"
#include "support/server_process.h"

namespace trelvo::test {
namespace {

// Fixture for the real engine and a local FTP server on loopback, with one drive in the upper
// tree. The served root holds one folder (pub) and one file (top.txt). pub holds docs and
// notes.txt, and docs holds guide and readme.txt. Every level therefore has one subfolder line in
// the tree and one row in the list, which the expected lines below rely on.
class RealServer : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    // Connect, reply and data waits are each capped at ten seconds, so a stalled server fails a
    // test within that time.
    engine.setConnectTimeout(std::chrono::seconds(10));
    engine.setReplyTimeout(std::chrono::seconds(10));
    engine.setDataTimeout(std::chrono::seconds(10));
    startWithDrives(1);
    test::UseEngine(engine);
    root.write("pub/docs/readme.txt", "hello\n");
    // Writing an empty file under guide is what makes guide a folder; x itself is never expected
    // in a list.
    root.write("pub/docs/guide/x", "");
    root.write("pub/notes.txt", "n\n");
    root.write("top.txt", "t\n");
  }
  void TearDown() override {
    // Host sessions are closed while the engine member is still alive, before the base fixture
    // tears down the rest.
    closeHostSessions(engine);
    ExplorerFixture::TearDown();
  }
  // An empty handler gives the plain UNIX listing. Otherwise --handler names a class in a script
  // that answers in another server's style. The host type is left to autodetection.
  void connect(const std::string& handler) {
    std::vector<std::string> args{"--root", root.str(), "--user", "smith:pw"};
    if (!handler.empty()) args.insert(args.end(), {"--handler", handler});
    server = std::make_unique<ServerProcess>(FtpServerCommand(args));
    ASSERT_TRUE(server->ok()) << handler;
    connectTestServer(server->port(), HOST_AUTODETECT);
    // Three sections: the drive, the new host and the Remote Connections node. On failure, the
    // first prompt message is shown.
    ASSERT_EQ(App().trees[0].count, 3)
        << (prompts.messages.empty() ? "" : prompts.messages[0].text);
  }

  // The expected text of the host's header line, built from the server's port.
  std::string hostLine() const { return TestServerName(server->port()); }

  VossikEngine engine;
  TempDir root;
  std::unique_ptr<ServerProcess> server;
};

TEST_F(RealServer, UnixFoldersDownAndBackUp) {
  connect("");
  const std::string d0 = lineAt(0).text;
  EXPECT_EQ(lines(), (std::vector<Line>{{d0, kImgDriveFolded},
                                        {hostLine(), kImgHostUnfolded},
                                        {"pub", kImgFolderLast},
                                        {"Remote Connections", kImgNodeFolded}}));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"top.txt"});

  select("pub");
  EXPECT_EQ(lineAt(2), (Line{"/", kImgParent}));
  EXPECT_EQ(lineAt(3), (Line{"pub", kImgCurrentOpen}));
  EXPECT_EQ(lineAt(4), (Line{"docs", kImgFolderLast}));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"notes.txt"});

  select("docs");
  // depth[1] counts the root as 1, so root, then pub, then docs gives 3.
  EXPECT_EQ(App().trees[0].depth[1], 3);
  EXPECT_EQ(lineAt(2), (Line{"/pub", kImgParent}));
  EXPECT_EQ(lineAt(3), (Line{"docs", kImgCurrentOpen}));
  EXPECT_EQ(lineAt(4), (Line{"guide", kImgFolderLast}));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"readme.txt"});
  EXPECT_EQ(tree().firstItem(2), 5);

  tree().SelectItem(2);  // up to /pub
  EXPECT_EQ(lineAt(2), (Line{"/", kImgParent}));
  EXPECT_EQ(lineAt(3), (Line{"pub", kImgCurrentOpen}));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"notes.txt"});
  tree().SelectItem(2);  // up to the root: the header and its subfolders
  EXPECT_EQ(lineAt(2), (Line{"pub", kImgFolderLast}));
  EXPECT_EQ(tree().items().selected(), 1);
  EXPECT_EQ(rowNames(), std::vector<std::string>{"top.txt"});
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(App().busy, 0);
}

// The parent line shows the full device-and-directory path as the server reports it, while folder
// lines show only the bare name.
TEST_F(RealServer, VmsFoldersDownAndBackUp) {
  connect("explorer_handlers.py:VmsListingHandler");
  EXPECT_EQ(App().trees[0].sections[1].hostType, HOST_VMS_MULTINET);
  EXPECT_EQ(lineAt(2), (Line{"PUB", kImgFolderLast}));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"TOP.TXT;1"});

  select("PUB");
  EXPECT_EQ(App().trees[0].sections[1].currentFolder.view(), "DISK$USER:[PUB]");
  EXPECT_EQ(lineAt(2), (Line{"DISK$USER:[000000]", kImgParent}));
  EXPECT_EQ(lineAt(3), (Line{"PUB", kImgCurrentOpen}));
  select("DOCS");
  EXPECT_EQ(App().trees[0].sections[1].currentFolder.view(), "DISK$USER:[PUB.DOCS]");
  EXPECT_EQ(lineAt(2), (Line{"DISK$USER:[PUB]", kImgParent}));
  EXPECT_EQ(lineAt(3), (Line{"DOCS", kImgCurrentOpen}));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"README.TXT;1"});

  tree().SelectItem(2);
  EXPECT_EQ(App().trees[0].sections[1].currentFolder.view(), "DISK$USER:[PUB]");
  EXPECT_EQ(lineAt(2), (Line{"DISK$USER:[000000]", kImgParent}));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"NOTES.TXT;1"});
  tree().SelectItem(2);
  EXPECT_EQ(lineAt(2), (Line{"PUB", kImgFolderLast}));
  // Back at the root, depth returns to 1, as in the UNIX case.
  EXPECT_EQ(App().trees[0].depth[1], 1);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(RealServer, MvsItemsOnlyBeep) {
  connect("explorer_handlers.py:MvsListingHandler");
  EXPECT_EQ(App().trees[0].sections[1].hostType, HOST_IBM_MVS_2);
  // Here PUB arrives as a list row beside TOP.TXT rather than as a tree folder.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"PUB", "TOP.TXT"}));
  const std::vector<Line> before = lines();
  // Selecting the host header on this kind of host only beeps once; the tree lines stay as they
  // were and nothing is left busy.
  select(hostLine());
  EXPECT_EQ(frame.beeps, 1);
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(App().busy, 0);
}

TEST_F(RealServer, ServerGoneBeforeTheNextFolder) {
  connect("");
  // The server is gone before the next folder change, so that change finds the connection closed.
  server->kill();
  select("pub");
  EXPECT_EQ(row(hostLine()), -1);
  // Only the drive and the node remain, the host section having been removed.
  EXPECT_EQ(App().trees[0].count, 2);
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_NE(prompts.messages[0].text.find("Connection was closed by host, please connect again"),
            std::string::npos);
  EXPECT_FALSE(frame.disconnectAvailable);
  EXPECT_EQ(App().busy, 0);
}

TEST_F(RealServer, ARefusedConnectionNamesThePortAndTheReason) {
  connect("");
  const int port = server->port();
  closeHostSessions(engine);
  // The host section is removed by hand so the reconnect starts again from two sections.
  RemoveSection(0, 1);
  server.reset();  // nothing listens on the port any more
  // Earlier messages are cleared so the assertion sees only the refusal.
  prompts.messages.clear();
  connectTestServer(port, HOST_AUTODETECT);
  // The message carries login@address:port and, in parentheses, the reason; the same text also
  // becomes the latest status text.
  const std::string text = "Unable to connect to host :smith@127.0.0.1:" + std::to_string(port) +
                           " (Connection refused)";
  ASSERT_EQ(prompts.texts(), std::vector<std::string>{text});
  EXPECT_EQ(prompts.statusTexts.back(), text);
  EXPECT_EQ(App().trees[0].count, 2);
}

}  // namespace
}  // namespace trelvo::test
