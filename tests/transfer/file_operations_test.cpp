// Rename, Delete and Create Folder on local folders, on a real pyftpdlib
// server and, for the VMS path forms, on a scripted engine.
#include "transfer/file_operations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scripted_engine.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh "work" folder that is also the current folder of the first tree's first
// section, so selected names are resolved against it.
class LocalFileOpsTest : public TransferFixture {
 protected:
  void SetUp() override {
    TransferFixture::SetUp();
    fs::create_directories(local.path() / "work");
    App().trees[0].sections[0].currentFolder = folder();
    // With this tree selection the tree's current item is "work" itself, which the folder rename
    // and delete cases rely on; setting lastSelection[0] to firstItem[0] instead makes it the
    // section's root.
    context.lastSelection = {2, 2};
  }
  // Ends with a slash, the form in which currentFolder is stored and compared below.
  std::string folder() const { return local.str() + "/work/"; }
  FileOpContext context;
};

TEST_F(LocalFileOpsTest, RenameFileAndFolder) {
  local.write("work/a.txt", "a");
  // selected[0] is the upper list; one name there makes RenameObject rename that file, reported
  // with hint 2.
  context.selected[0] = {"a.txt"};
  dialogs.renames = {std::string("B.txt")};
  FileOpResult r = RenameObject(context);
  EXPECT_EQ(r.hint, 2);
  EXPECT_EQ(dialogs.renamesShown, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(local.read("work/B.txt"), "a");

  // With no file selected the rename falls to the tree's current folder: hint 1, the new name
  // returned, and currentFolder rewritten so later operations find the folder under its new path.
  context.selected[0].clear();
  dialogs.renames = {std::string("renamed")};
  r = RenameObject(context);
  EXPECT_EQ(r.hint, 1);
  EXPECT_TRUE(r.folderNameChanged);
  EXPECT_EQ(r.newFolderName, "renamed");
  EXPECT_EQ(dialogs.renamesShown.back(), "work");
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), local.str() + "/renamed/");
  // The file renamed just before moves along with its folder.
  EXPECT_TRUE(fs::exists(local.path() / "renamed" / "B.txt"));
}

TEST_F(LocalFileOpsTest, RenameRefusals) {
  local.write("work/a.txt", "a");
  local.write("work/b.txt", "b");
  fs::create_directories(local.path() / "taken");
  // A file of the list and the tree's current folder are refused alike.
  struct Target {
    std::vector<std::string> selected;
    std::string oldName, existing, existingPath;
  };
  // The first row renames a file, with a sibling file as the clash; the second renames the current
  // folder, with a sibling folder as the clash. The clash message carries the full path of the
  // existing entry.
  const Target targets[] = {
      {{"a.txt"}, "a.txt", "b.txt", folder() + "b.txt"},
      {{}, "work", "taken", local.str() + "/taken"},
  };
  struct Case {
    std::optional<std::string> typed;
    std::string message;
  };
  // Wildcards, path separators, a colon and the parent name all get this one message.
  const std::string invalid = "Name contains invalid character(s)";
  for (const Target& target : targets) {
    context.selected[0] = target.selected;
    const Case cases[] = {
        {target.oldName, "New and old names cannot be same "},
        {"", "New  name must not be empty "},
        {"x*y", invalid},
        {"../up", invalid},
        {"a:b", invalid},
        {"..", invalid},
        {target.existing, target.existingPath + " : Already  exists, cannot  rename"},
    };
    // Each refusal returns hint -1 after the dialog was shown with the old name, and leaves
    // exactly one message.
    for (const Case& c : cases) {
      prompts.messages.clear();
      dialogs.renames = {c.typed};
      EXPECT_EQ(RenameObject(context).hint, -1);
      EXPECT_EQ(dialogs.renamesShown.back(), target.oldName);
      EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.message})
          << target.oldName << " to " << *c.typed;
    }
  }
  // After all fourteen refusals (two targets, seven cases each), nothing on disk or in the tree
  // state has changed.
  EXPECT_EQ(local.read("work/a.txt"), "a");
  EXPECT_EQ(local.read("work/b.txt"), "b");
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), folder());
  // Letter case alone is a different name.
  context.selected[0] = {"a.txt"};
  dialogs.renames = {std::string("A.TXT")};
  EXPECT_EQ(RenameObject(context).hint, 2);
}

TEST_F(LocalFileOpsTest, WhichSelectionIsRenamed) {
  struct Case {
    std::vector<std::string> upper, lower;
    std::string shown;  // old name in the dialog; empty: refused
  };
  // One file in each list renames the upper one; two upper and one lower renames the lower; two in
  // each list is refused before any dialog opens.
  const Case cases[] = {
      {{"u1"}, {"l1"}, "u1"},
      {{"u1", "u2"}, {"l1"}, "l1"},
      {{"u1", "u2"}, {"l1", "l2"}, ""},
  };
  for (const Case& c : cases) {
    dialogs.renamesShown.clear();
    prompts.messages.clear();
    // context.selected holds the upper list, then the lower list.
    context.selected = {c.upper, c.lower};
    RenameObject(context);
    if (c.shown.empty()) {
      EXPECT_TRUE(dialogs.renamesShown.empty());
      EXPECT_EQ(prompts.texts(), std::vector<std::string>{
                                     "Multiple selections, please select only one file and retry"});
    } else {
      EXPECT_EQ(dialogs.renamesShown, std::vector<std::string>{c.shown});
    }
  }
  // The section's root is never renamed or deleted.
  context.selected = {};
  // The tree selection now equals the section's first item, so with no file selected both
  // operations target the root.
  context.lastSelection[0] = context.firstItem[0];
  prompts.messages.clear();
  RenameObject(context);
  // Each refusal has its own message, so two messages accumulate in call order.
  DeleteObjects(context);
  EXPECT_EQ(prompts.texts(),
            (std::vector<std::string>{"Cannot rename root folder", "Cannot delete root folder"}));
}

TEST_F(LocalFileOpsTest, DeleteFilesAndFolder) {
  local.write("work/a.txt", "a");
  local.write("work/b.txt", "b");
  local.write("work/c.txt", "c");
  context.selected[0] = {"a.txt", "b.txt", "c.txt"};
  // a.txt is answered No and kept; b.txt is answered Yes to all, which deletes it and skips the
  // prompt for c.txt, so only two confirm texts are recorded.
  dialogs.confirms = {ConfirmAnswer::No, ConfirmAnswer::YesToAll};
  EXPECT_EQ(DeleteObjects(context).hint, 2);
  EXPECT_EQ(dialogs.confirmTexts,
            (std::vector<std::string>{folder() + "a.txt: OK to delete file on (/)?",
                                      folder() + "b.txt: OK to delete file on (/)?"}));
  EXPECT_TRUE(fs::exists(folder() + "a.txt"));
  EXPECT_FALSE(fs::exists(folder() + "b.txt"));
  EXPECT_FALSE(fs::exists(folder() + "c.txt"));

  // The folder itself: refused while it holds a file or a subfolder.
  context.selected[0].clear();
  // Checks run in this order: files first, then subfolders, and only an empty folder reaches the
  // confirmation prompt.
  FileOpResult r = DeleteObjects(context);
  EXPECT_EQ(prompts.texts().back(), folder() + " : Folder is not empty");
  fs::remove(folder() + "a.txt");
  fs::create_directories(folder() + "sub");
  DeleteObjects(context);
  EXPECT_EQ(prompts.texts().back(), folder() + " : Folder contains subfolders");
  fs::remove(folder() + "sub");
  // The folder confirmation goes through prompts, not dialogs, and is answered Yes.
  prompts.answers = {Answer::Yes};
  r = DeleteObjects(context);
  EXPECT_EQ(prompts.texts().back(), folder() + ": OK to delete folder on  (/)?");
  EXPECT_TRUE(r.folderDeleted);
  // Hint 1 marks a change to the tree item, as for a folder rename.
  EXPECT_EQ(r.hint, 1);
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(LocalFileOpsTest, CreateFolderRules) {
  struct Case {
    std::string version, name, message;
  };
  // systemVersion decides the rules: under 3.11 a blank in the name is refused, from 4.0 it is
  // allowed; the 6.1 rows give the other refusals.
  const Case cases[] = {
      {"3.11", "with blank", "Name contains invalid character(s)"},
      {"4.0", "with blank", ""},
      {"6.1", "a:b", "Specified file name is not valid"},
      {"6.1", "", "Specified file name is not valid"},
      {"6.1", "..", "Specified file name is not valid"},
      {"6.1", "new", ""},
      {"6.1", "listed", "listed : Already  exists, cannot  create"},
  };
  // "listed" exists only in the listing, not on disk, so the clash row shows that the existence
  // check reads the listing.
  App().trees[0].listing.folderNames = {"listed"};
  for (const Case& c : cases) {
    // Each row installs its own version before the call.
    test::ChangeSeams([&](ProgramSeams& s) { s.systemVersion = c.version; });
    prompts.messages.clear();
    dialogs.mkdirs = {c.name};
    const FileOpResult r = CreateNewFolder(context);
    // The dialog opens with the current folder path whatever the outcome.
    EXPECT_EQ(dialogs.mkdirsShown.back(), folder());
    if (c.message.empty()) {
      EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
      EXPECT_TRUE(fs::is_directory(folder() + c.name));
      EXPECT_TRUE(r.folderCreated);
      // A created folder is put first in the listing's folder names.
      EXPECT_EQ(App().trees[0].listing.folderNames.front(), c.name);
    } else {
      EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.message}) << c.name;
      EXPECT_FALSE(r.folderCreated);
    }
  }
}

// A pyftpdlib server serves a fresh root; the first tree's current section is that host, and the
// session, section and tree all sit in /pub.
class RemoteFileOpsTest : public TransferFixture {
 protected:
  void SetUp() override {
    TransferFixture::SetUp();
    fs::create_directories(root.path() / "pub");
    server = startServer(root);
    host = addHost(0, "127.0.0.1", server->port(), "host1");
    Tree& t = App().trees[0];
    t.current = host;
    ASSERT_EQ(engine.ftp_chdir(t.sections[host].sessionHandle, "/pub"), 0);
    t.sections[host].currentFolder = "/pub";
    t.path = "/pub";
    t.folderName = "pub";
    // The first elements of lastSelection and firstItem differ, so the tree item is not the root.
    context.lastSelection = {5, 0};
    context.firstItem = {3, 0};
  }
  TempDir root;
  std::unique_ptr<ServerProcess> server;
  int host = 0;
  FileOpContext context;
};

TEST_F(RemoteFileOpsTest, CreateRenameAndDeleteOnTheServer) {
  dialogs.mkdirs = {std::string("made")};
  EXPECT_TRUE(CreateNewFolder(context).folderCreated);
  EXPECT_TRUE(fs::is_directory(root.path() / "pub" / "made"));

  root.write("pub/a.txt", "a");
  root.write("pub/c.txt", "c");
  // The listing is filled by hand as parallel arrays, which the rename must keep aligned.
  TreeListing& l = App().trees[0].listing;
  l.fileNames = {"a.txt", "c.txt"};
  l.fileSizes = {"1", "1"};
  l.fileDates = {"d1", "d2"};
  l.fileAttributes = {"r1", "r2"};
  context.selected[0] = {"a.txt"};
  // The first typed name clashes with c.txt and is refused with hint -1; the second answer is used
  // by the next call.
  dialogs.renames = {std::string("c.txt"), std::string("d.txt")};
  EXPECT_EQ(RenameObject(context).hint, -1);
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"c.txt : Already  exists, cannot  rename"});
  EXPECT_EQ(RenameObject(context).hint, 2);
  EXPECT_EQ(root.read("pub/d.txt"), "a");
  // After a.txt becomes d.txt the names are re-sorted and the dates move with them: d1 belonged to
  // a.txt and now sits beside d.txt.
  EXPECT_EQ(l.fileNames, (std::vector<std::string>{"c.txt", "d.txt"}));
  EXPECT_EQ(l.fileDates, (std::vector<std::string>{"d2", "d1"}));

  context.selected[0] = {"d.txt"};
  dialogs.confirms = {ConfirmAnswer::Yes};
  EXPECT_EQ(DeleteObjects(context).hint, 2);
  // Remote confirmations give the bare file name and the host name, where local ones give the full
  // path and "(/)".
  EXPECT_EQ(dialogs.confirmTexts.back(), "d.txt: OK to delete file on host1?");
  EXPECT_FALSE(fs::exists(root.path() / "pub" / "d.txt"));
  // The deleted file leaves the listing too.
  EXPECT_EQ(l.fileNames, std::vector<std::string>{"c.txt"});
}

TEST_F(RemoteFileOpsTest, RenameAndDeleteTheCurrentFolder) {
  dialogs.renames = {std::string("public")};
  FileOpResult r = RenameObject(context);
  EXPECT_TRUE(r.folderNameChanged);
  EXPECT_EQ(r.hint, 1);
  EXPECT_TRUE(fs::is_directory(root.path() / "public"));
  // The session's folder path follows the rename from /pub to /public.
  EXPECT_EQ(App().trees[0].sections[host].currentFolder.view(), "/public");

  App().trees[0].listing.clear();
  prompts.answers = {Answer::Yes};
  r = DeleteObjects(context);
  EXPECT_TRUE(r.folderDeleted);
  EXPECT_EQ(prompts.texts().back(), "public: OK to delete folder on  host1?");
  EXPECT_FALSE(fs::exists(root.path() / "public"));
}

class VmsFileOpsTest : public TransferFixture {};

TEST_F(VmsFileOpsTest, PathForms) {
  ScriptedEngine scripted;
  UseEngine(scripted);
  // A VMS UCX section whose current folder is DISK:[SUB] and whose tree folder name is SUB, with a
  // pwd reply scripted in the same form.
  const int host = addSection(0, 7, "vms1", HOST_VMS_UCX, "DISK:[SUB]");
  Tree& t = App().trees[0];
  t.current = host;
  t.folderName = "SUB";
  scripted.scriptReply("ftp_pwd", "257 DISK:[SUB] is current directory.");
  FileOpContext context;
  context.lastSelection = {5, 0};
  // With confirmation off, no dialog answers are needed.
  Settings().confirmDelete = false;

  // The current folder SUB goes from its parent, by its name there.
  EXPECT_TRUE(DeleteObjects(context).folderDeleted);
  // Exactly one cdup precedes the rmdir.
  EXPECT_EQ(scripted.count("ftp_cdup"), 1);
  ASSERT_NE(scripted.last("ftp_rmdir"), nullptr);
  EXPECT_EQ(scripted.last("ftp_rmdir")->args[0], "DISK:[]SUB.DIR;*");

  // Files of three where the second fails: the third is not touched.
  t.sections[host].currentFolder = "DISK:[USER.SUB]";
  context.selected[0] = {"A.TXT;1", "B.TXT;1", "C.TXT;1"};
  // The scripted replies are consumed in order: 0 for A.TXT;1, then 550 for B.TXT;1.
  scripted.script("ftp_delete", 0);
  scripted.script("ftp_delete", 550);
  // The failure stops the run, returns -1 and names the failing file.
  EXPECT_EQ(DeleteObjects(context).hint, -1);
  EXPECT_EQ(scripted.count("ftp_delete"), 2);
  // Files are addressed with an empty bracket after the device, not with the folder path set
  // above.
  EXPECT_EQ(scripted.last("ftp_delete")->args[0], "DISK:[]B.TXT;1");
  EXPECT_EQ(prompts.texts().back(), "B.TXT;1 : Unable to complete delete operation");

  context.selected[0] = {"A.TXT;1"};
  dialogs.renames = {std::string("Z.TXT")};
  RenameObject(context);
  EXPECT_EQ(scripted.last("ftp_rename")->args,
            (std::vector<std::string>{"DISK:[]A.TXT;1", "Z.TXT"}));

  context.selected[0].clear();
  dialogs.mkdirs = {std::string("NEW")};
  CreateNewFolder(context);
  // The new folder is given as a subfolder spec of the current one, with a leading dot inside the
  // brackets.
  EXPECT_EQ(scripted.last("ftp_mkdir")->args[0], "DISK:[.NEW]");
}

}  // namespace
}  // namespace trelvo::test
