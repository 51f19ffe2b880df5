// Transfer orders carried out through the explorer core: the Download and
// Upload commands and drops between the file lists, with a real engine and
// a pyftpdlib server on loopback.
#include "transfer/dispatch.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "../explorer/explorer_fixture.h"
#include "model/host_types.h"
#include "engine/vossik_engine.h"
#include "explorer/connection_commands.h"
#include "explorer/drop.h"
#include "support/server_process.h"
#include "transfer/file_commands.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

class DispatchTest : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    ResetTransferState();
    engine.setConnectTimeout(std::chrono::seconds(3));
    engine.setReplyTimeout(std::chrono::seconds(3));
    engine.setDataTimeout(std::chrono::seconds(3));
    ProgramSeams seams = Seams();
    seams.engine = &engine;
    seams.transferDialogs = &transferDialogs;
    docPanes = std::make_unique<DocumentPanes>(*doc);
    seams.transferPanes = docPanes.get();
    InstallSeams(std::move(seams));
    InstallTransferDispatch(*doc);
    Settings().confirmCopy = false;
    startWithDrives(2);
  }
  void TearDown() override {
    RemoveTransferDispatch(*doc);
    closeHostSessions(engine);
    ExplorerFixture::TearDown();
    if (::chdir("/") != 0) ADD_FAILURE() << "chdir /";
  }
  // Connects the upper tree to a pyftpdlib server serving `root`.
  void connect() {
    server = std::make_unique<ServerProcess>(
        FtpServerCommand({"--root", root.str(), "--user", "smith:pw"}));
    ASSERT_TRUE(server->ok());
    connectTestServer(server->port(), HOST_UNIX);
    ASSERT_EQ(App().trees[0].count, 4);
  }
  // Rows picked here are marked as a click marks them.
  void selectRow(int t, const std::string& name) { ExplorerFixture::selectRow(t, name, 1); }

  VossikEngine engine;
  TempDir root;
  std::unique_ptr<ServerProcess> server;
  ScriptedTransferPrompts transferDialogs;
  std::unique_ptr<DocumentPanes> docPanes;
};

TEST_F(DispatchTest, CommandsRefuseWithoutHostOrSelection) {
  DownloadCommand(*doc);
  connect();
  DownloadCommand(*doc);
  select("(" + roots[1] + ")", 1);  // lower tree on the second drive
  fs::path f = fs::path(roots[1]) / "local.txt";
  std::ofstream(f) << "x";
  list(1).Refill();
  selectRow(1, "local.txt");
  DownloadCommand(*doc);
  EXPECT_EQ(prompts.texts(),
            (std::vector<std::string>{"Connect to host before executing this command",
                                      "No files selected, please select a file and retry",
                                      "Please select file(s) on a remote host before executing "
                                      "this command"}));
  EXPECT_TRUE(transferDialogs.choicesShown.empty());
}

TEST_F(DispatchTest, DownloadAndUploadCommands) {
  root.write("remote.txt", "from the server");
  connect();
  selectRow(0, "remote.txt");
  transferDialogs.choice = 1;  // the second drive's folder
  DownloadCommand(*doc);
  ASSERT_EQ(transferDialogs.choicesShown.size(), 1u);
  EXPECT_EQ(transferDialogs.choicesShown[0].items, (std::vector<std::string>{roots[0], roots[1]}));
  EXPECT_TRUE(transferDialogs.choicesShown[0].openList);
  std::ifstream got(roots[1] + "remote.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), "from the server");
  EXPECT_FALSE(doc->transferRequest().hasTarget());
  EXPECT_EQ(App().busy, 0);
  EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
  EXPECT_EQ(transferDialogs.gauge.back(), 0);  // reset when the order ended

  // The downloaded file goes back up under another name from the lower list.
  list(0).rows().setSelected(0, false);
  select("(" + roots[1] + ")", 1);
  fs::rename(roots[1] + "remote.txt", roots[1] + "back.txt");
  list(1).Refill();
  selectRow(1, "back.txt");
  transferDialogs.choice = 0;  // the one host
  UploadCommand(*doc);
  ASSERT_EQ(transferDialogs.choicesShown.size(), 2u);
  EXPECT_EQ(transferDialogs.choicesShown[1].items,
            std::vector<std::string>{TestServerName(server->port())});
  EXPECT_EQ(root.read("back.txt"), "from the server");
  EXPECT_EQ(App().busy, 0);
}

TEST_F(DispatchTest, DropOnTheOtherListCopiesLocally) {
  fs::path src = fs::path(roots[0]) / "a.txt";
  std::ofstream(src) << "local copy";
  select("(" + roots[0] + ")", 0);
  select("(" + roots[1] + ")", 1);
  selectRow(0, "a.txt");
  TransferRequest& request = doc->transferRequest();
  StartDrag(request, 0);
  ASSERT_TRUE(RecordDrop(request, DropTarget::LowerList, -1, ""));
  request.dropped = true;
  list(0).SelectionChanged();
  EXPECT_TRUE(fs::exists(fs::path(roots[1]) / "a.txt"));
  EXPECT_FALSE(request.hasTarget());
  EXPECT_EQ(App().busy, 0);
  // The copied file's row is no longer selected; the lower list shows the file.
  EXPECT_EQ(list(0).rows().selectedCount(), 0);
  EXPECT_EQ(rowNames(1), std::vector<std::string>{"a.txt"});
}

TEST_F(DispatchTest, LostHostDropsTheOrder) {
  root.write("remote.txt", "x");
  connect();
  selectRow(0, "remote.txt");
  App().trees[0].sections[App().trees[0].current].connected = 0;
  TransferRequest& request = doc->transferRequest();
  StartDrag(request, 0);
  ASSERT_TRUE(RecordDrop(request, DropTarget::LowerList, -1, ""));
  list(0).SelectionChanged();
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Connection was closed by host, please connect again"});
  EXPECT_EQ(prompts.messages[0].caption, TestServerName(server->port()));
  EXPECT_FALSE(request.hasTarget());
  EXPECT_TRUE(App().trees[0].listing.fileNames.empty());
  EXPECT_EQ(App().busy, 0);
}

// A list handing on a selection change while a transfer runs (the event
// loop runs during every wait) starts nothing: the running order keeps its
// target and the busy flag until it ends.
TEST_F(DispatchTest, NoSecondTransferWhileOneRuns) {
  root.write("big.bin", std::string(256 * 1024, 'b'));
  connect();
  engine.setBlockSize(16 * 1024);
  select("(" + roots[1] + ")", 1);
  selectRow(0, "big.bin");
  TransferRequest& request = doc->transferRequest();
  StartDrag(request, 0);
  ASSERT_TRUE(RecordDrop(request, DropTarget::LowerList, -1, ""));
  request.dropped = true;
  int nested = 0;
  bool busyAfterNested = false;
  bool orderKept = false;
  prompts.onPump = [&] {
    if (nested++ != 0) return;
    DispatchTransfer(*doc, list(1));
    busyAfterNested = App().busy != 0;
    orderKept = request.hasTarget();
  };
  list(0).SelectionChanged();
  prompts.onPump = nullptr;
  ASSERT_GT(nested, 0);
  EXPECT_TRUE(busyAfterNested);
  EXPECT_TRUE(orderKept);
  EXPECT_EQ(fs::file_size(roots[1] + "big.bin"), 256u * 1024);
  EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
  EXPECT_EQ(App().busy, 0);
}

TEST_F(DispatchTest, FileCommandsLeaveTheirRequests) {
  fs::create_directories(roots[0] + "keep");
  select("(" + roots[0] + ")", 0);
  App().activeTree = 0;
  transferDialogs.mkdirs = {std::string("made")};
  CreateFolderCommand(*doc);
  EXPECT_TRUE(fs::is_directory(roots[0] + "made"));
  EXPECT_NE(row("made"), -1);  // the new folder has its line

  std::ofstream(roots[0] + "old.txt") << "o";
  list(0).Refill();
  selectRow(0, "old.txt");
  transferDialogs.renames = {std::string("new.txt")};
  RenameCommand(*doc);
  EXPECT_TRUE(fs::exists(roots[0] + "new.txt"));
  EXPECT_EQ(rowNames(0), std::vector<std::string>{"new.txt"});

  select("made");
  ASSERT_EQ(App().trees[0].sections[0].currentFolder.view(), roots[0] + "made/");
  prompts.answers = {Answer::Yes};
  DeleteCommand(*doc);
  EXPECT_FALSE(fs::exists(roots[0] + "made"));
  // The tree went back to the parent folder.
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), roots[0]);
  EXPECT_EQ(row("made"), -1);
  EXPECT_EQ(App().busy, 0);
}

}  // namespace
}  // namespace trelvo::test
