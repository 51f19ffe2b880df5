// Create Folder through the explorer core: the new folder's tree line is
// inserted below the current folder, without listing the folder again and
// without folding the section (a scripted engine counts the listings).
#include <algorithm>
#include <filesystem>

#include "../explorer/explorer_fixture.h"
#include "model/host_types.h"
#include "explorer/connection_commands.h"
#include "support/scripted_engine.h"
#include "transfer/file_commands.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

std::string DirLine(const std::string& name) {
  return "drwxr-xr-x   2 smith  users      4096 Jan 01 00:00 " + name;
}

class CreateFolderLine : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    ProgramSeams seams = Seams();
    seams.engine = &engine;
    seams.transferDialogs = &transferDialogs;
    InstallSeams(std::move(seams));
    startWithDrives(2);
  }
  // The upper tree connected to a host whose PWD answers `pwds` (the
  // current folder, then its parent and the folder again below the root),
  // listing `lines`.
  void connect(const std::vector<std::string>& pwds, std::vector<std::string> lines) {
    for (const std::string& pwd : pwds)
      engine.scriptReply("ftp_pwd", "257 \"" + pwd + "\" is cwd.");
    engine.scriptListing(std::move(lines));
    ConnectParameters p;
    p.hostName = "ftp.example";
    p.hostType = HOST_UNIX;
    p.login = "smith";
    p.password = "pw";
    dialogs.connect = p;
    App().activeTree = 0;
    ConnectCommand(*doc);
    ASSERT_EQ(App().trees[0].count, 4);
  }
  bool folded() const {
    return std::any_of(prompts.statusTexts.begin(), prompts.statusTexts.end(),
                       [](const std::string& s) { return s.starts_with("Drive Folded"); });
  }

  // Create Folder "new" on the connected host: the host's lines after it.
  void createOnHost(const std::vector<Line>& after) {
    const int header = tree().firstItem(2);
    const int current = tree().lastSelection();
    const int lists = engine.count("ftp_list");
    transferDialogs.mkdirs = {std::string("new")};
    CreateFolderCommand(*doc);
    EXPECT_EQ(engine.last("ftp_mkdir")->args[0], "new");
    EXPECT_EQ(engine.count("ftp_list"), lists);
    std::vector<Line> host;
    for (int i = header; i < tree().firstItem(3); ++i) host.push_back(lineAt(i));
    EXPECT_EQ(host, after);
    EXPECT_EQ(tree().firstItem(3), header + static_cast<int>(after.size()));
    EXPECT_EQ(lineAt(tree().firstItem(3)), (Line{"Remote Connections", kImgNodeFolded}));
    EXPECT_EQ(tree().items().selected(), current);
    EXPECT_EQ(App().trees[0].listing.folderNames.front(), "new");
    EXPECT_FALSE(folded());
  }

  ScriptedEngine engine;
  ScriptedTransferPrompts transferDialogs;
};

// Below the root the current-folder line is the third; a folder with
// subfolders gets an ordinary child line above them.
TEST_F(CreateFolderLine, RemoteFolderWithSubfolders) {
  connect({"/pub", "/", "/pub"}, {DirLine("src")});
  createOnHost({{"smith@ftp.example", kImgHostUnfolded},
                {"/", kImgParent},
                {"pub", kImgCurrentOpen},
                {"new", kImgFolderMore},
                {"src", kImgFolderLast}});
}

// Without subfolders the new line is the last child.
TEST_F(CreateFolderLine, RemoteFolderWithoutSubfolders) {
  connect({"/pub", "/", "/pub"}, {});
  createOnHost({{"smith@ftp.example", kImgHostUnfolded},
                {"/", kImgParent},
                {"pub", kImgCurrentPlain},
                {"new", kImgFolderLast}});
}

// A host at its root without subfolders shows its header line alone: the
// folder is made and no line comes.
TEST_F(CreateFolderLine, RemoteRootAloneGetsNoLine) {
  connect({"/"}, {});
  transferDialogs.mkdirs = {std::string("new")};
  CreateFolderCommand(*doc);
  EXPECT_EQ(engine.last("ftp_mkdir")->args[0], "new");
  EXPECT_EQ(tree().firstItem(3) - tree().firstItem(2), 1);
  EXPECT_EQ(engine.count("ftp_list"), 1);
  EXPECT_FALSE(folded());
}

TEST_F(CreateFolderLine, LocalDriveAndFoldedSection) {
  mkdirs("drive0/keep");
  select("(" + roots[0] + ")");
  ASSERT_EQ(lineAt(1), (Line{"keep", kImgFolderLast}));
  transferDialogs.mkdirs = {std::string("made")};
  CreateFolderCommand(*doc);
  EXPECT_TRUE(std::filesystem::is_directory(roots[0] + "made"));
  EXPECT_EQ(lineAt(1), (Line{"made", kImgFolderMore}));
  EXPECT_EQ(lineAt(2), (Line{"keep", kImgFolderLast}));
  EXPECT_EQ(tree().firstItem(1), 3);
  EXPECT_EQ(tree().items().selected(), 0);
  EXPECT_FALSE(folded());

  // The second drive folded: the folder is made, no line comes.
  select("(" + roots[1] + ")");
  select("(" + roots[1] + ")");
  const int lines = tree().items().count();
  transferDialogs.mkdirs = {std::string("other")};
  CreateFolderCommand(*doc);
  EXPECT_TRUE(std::filesystem::is_directory(roots[1] + "other"));
  EXPECT_EQ(tree().items().count(), lines);
  EXPECT_EQ(engine.count("ftp_list"), 0);
}

}  // namespace
}  // namespace trelvo::test
