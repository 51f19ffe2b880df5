// The tree pane over real local folders: the first lines, folding and
// unfolding, descending and going up, folders that go away or may not be
// read, link loops, names that are not UTF-8, and the lower-case display.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "explorer/local_drives.h"
#include "explorer/local_folder.h"
#include "explorer_fixture.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Fixture for the tree-pane tests; the only addition is a helper that builds the text a drive
// header shows when the drive has no label.
class LocalTree : public ExplorerFixture {
 protected:
  // Wraps the root in parentheses, the same form DriveText gives for an empty label, e.g.
  // "/media/usb/" becomes "(/media/usb/)".
  std::string drive(int i) { return "(" + roots[static_cast<std::size_t>(i)] + ")"; }
};

TEST_F(LocalTree, ThreeDrivesGiveTheFirstLines) {
  startWithDrives(3);
  EXPECT_EQ(lines(), (std::vector<Line>{{drive(0), kImgDriveFolded},
                                        {drive(1), kImgDriveFolded},
                                        {drive(2), kImgDriveFolded},
                                        {"Remote Connections", kImgNodeFolded}}));
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(tree(t).items().selected(), 1);
    EXPECT_EQ(tree(t).lastSelection(), 1);
    EXPECT_EQ(App().trees[t].current, 1);
    EXPECT_EQ(App().trees[t].count, 4);
    EXPECT_EQ(App().trees[t].sections[2].currentFolder.view(), roots[2]);
  }
  EXPECT_EQ(App().ndrives, 3);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(LocalTree, DrivesFromTheEnvironmentAndTheirTexts) {
  ::setenv("TRELVO_DRIVES", "/a:/b/::relative:/a", 1);
  // The variable is split on colons. The empty entries and "relative" are dropped, "/a" and "/b/"
  // both end in a slash, and the repeated "/a" counts once, which leaves two drives.
  const std::vector<LocalDrive> drives = ListLocalDrives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].root, "/a/");
  EXPECT_EQ(drives[1].root, "/b/");
  EXPECT_EQ(DriveText({"/media/usb/", ""}), "(/media/usb/)");
  // A label has its dot removed and goes before the bracketed root: "My.Disk" shows as "MyDisk
  // (/media/usb/)".
  EXPECT_EQ(DriveText({"/media/usb/", "My.Disk"}), "MyDisk (/media/usb/)");
  // Of five mount lines, only the /media and /mnt entries on a device survive: "/", proc and tmpfs
  // are dropped. The mount table's "\040" escape comes back as a space.
  EXPECT_EQ(UserVisibleMounts("/dev/sda1 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "/dev/sdb1 /media/smith/My\\040Stick vfat rw 0 0\n"
                              "tmpfs /mnt/tmp tmpfs rw 0 0\n"
                              "/dev/sdc1 /mnt/data ext4 rw 0 0\n"),
            (std::vector<std::string>{"/media/smith/My Stick", "/mnt/data"}));
}

TEST_F(LocalTree, UnfoldDescendAndGoUpAtLevelsTwoAndThree) {
  mkdirs("drive0/alpha/inner/deep");
  mkdirs("drive0/alpha/other");
  mkdirs("drive0/Beta");
  startWithDrives(2);
  const std::string root = roots[0];

  select(drive(0));
  EXPECT_EQ(lines(), (std::vector<Line>{{drive(0), kImgDriveUnfolded},
                                        {"alpha", kImgFolderPlusMore},
                                        {"Beta", kImgFolderLast},
                                        {drive(1), kImgDriveFolded},
                                        {"Remote Connections", kImgNodeFolded}}));
  EXPECT_EQ(App().trees[0].depth[0], 1);
  EXPECT_EQ(tree().firstItem(1), 3);

  select("alpha");
  EXPECT_EQ(lines(), (std::vector<Line>{{drive(0), kImgDriveUnfolded},
                                        {root, kImgParent},
                                        {"alpha", kImgCurrentOpen},
                                        {"inner", kImgFolderPlusMore},
                                        {"other", kImgFolderLast},
                                        {drive(1), kImgDriveFolded},
                                        {"Remote Connections", kImgNodeFolded}}));
  EXPECT_EQ(tree().items().selected(), 2);
  EXPECT_EQ(App().trees[0].depth[0], 2);
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), root + "alpha/");

  select("inner");
  EXPECT_EQ(App().trees[0].depth[0], 3);
  // From level 3 on, the parent line shows the full path of the parent folder, here root plus
  // "alpha/".
  EXPECT_EQ(lineAt(1), (Line{root + "alpha/", kImgParent}));
  EXPECT_EQ(lineAt(2), (Line{"inner", kImgCurrentOpen}));
  EXPECT_EQ(lineAt(3), (Line{"deep", kImgFolderLast}));

  // The parent item at level 3: header, parent, current folder, subfolders.
  tree().SelectItem(1);
  EXPECT_EQ(App().trees[0].depth[0], 2);
  EXPECT_EQ(lineAt(1), (Line{root, kImgParent}));
  EXPECT_EQ(lineAt(2), (Line{"alpha", kImgCurrentOpen}));
  EXPECT_EQ(tree().items().selected(), 2);
  EXPECT_EQ(tree().lastSelection(), 2);

  // At level 2: only the header and the root's subfolders; the header selected.
  tree().SelectItem(1);
  EXPECT_EQ(App().trees[0].depth[0], 1);
  EXPECT_EQ(lines(), (std::vector<Line>{{drive(0), kImgDriveUnfolded},
                                        {"alpha", kImgFolderPlusMore},
                                        {"Beta", kImgFolderLast},
                                        {drive(1), kImgDriveFolded},
                                        {"Remote Connections", kImgNodeFolded}}));
  EXPECT_EQ(tree().items().selected(), 0);
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), root);
  EXPECT_EQ(tree().firstItem(1), 3);
  EXPECT_EQ(tree().firstItem(2), 4);
}

TEST_F(LocalTree, FoldingTwoLevelsDownKeepsTheDepthAndRebuilds) {
  mkdirs("drive0/alpha/inner/deep");
  startWithDrives(2);
  select(drive(0));
  select("alpha");
  select("inner");
  const std::vector<Line> unfolded = lines();
  ASSERT_EQ(App().trees[0].depth[0], 3);

  // Folding the header keeps depth 3 and marks a rebuild as pending instead of forgetting the
  // folder.
  tree().SelectItem(0);  // the header: fold
  EXPECT_EQ(lines(), (std::vector<Line>{{drive(0), kImgDriveFolded},
                                        {drive(1), kImgDriveFolded},
                                        {"Remote Connections", kImgNodeFolded}}));
  EXPECT_EQ(App().trees[0].depth[0], 3);
  EXPECT_TRUE(tree().refoldPending(0));
  EXPECT_EQ(prompts.statusTexts.back(), "Drive Folded : " + drive(0));
  EXPECT_EQ(tree().firstItem(1), 1);

  // Selecting the folded header again restores the exact lines from before. No folder name was
  // queued and no message was shown.
  tree().SelectItem(0);  // rebuilt at the same folder, no name asked
  EXPECT_EQ(lines(), unfolded);
  EXPECT_FALSE(tree().refoldPending(0));
  EXPECT_EQ(tree().items().selected(), 2);
  // The second drive's header and the node are the last two lines, so the header sits at size
  // minus 2.
  EXPECT_EQ(tree().firstItem(1), static_cast<int>(unfolded.size()) - 2);
  EXPECT_TRUE(frame.folders.empty());
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(LocalTree, CurrentFolderFoldsAndUnfolds) {
  mkdirs("drive0/alpha/one");
  mkdirs("drive0/alpha/two");
  startWithDrives(1);
  select(drive(0));
  select("alpha");
  // Selecting the current folder's own line toggles its fold. Folded, only the header, parent,
  // folder and node lines remain.
  tree().SelectItem(2);
  EXPECT_EQ(lineAt(2), (Line{"alpha", kImgCurrentFolded}));
  EXPECT_EQ(lines().size(), 4u);
  EXPECT_EQ(prompts.statusTexts.back(), "Folder Folded : alpha");
  tree().SelectItem(2);
  EXPECT_EQ(lineAt(2), (Line{"alpha", kImgCurrentOpen}));
  // Once unfolded again, "one" has no subfolders, so it shows the plain image rather than the plus
  // one.
  EXPECT_EQ(lineAt(3), (Line{"one", kImgFolderMore}));
  EXPECT_EQ(lineAt(4), (Line{"two", kImgFolderLast}));
}

TEST_F(LocalTree, DeletedFolderResetsToTheRootWithoutAMessage) {
  mkdirs("drive0/alpha/inner");
  mkdirs("drive0/keep");
  startWithDrives(2);
  select(drive(0));
  select("alpha");
  // The current folder is removed behind the tree's back, then its child is selected.
  fs::remove_all(disk.path() / "drive0/alpha");
  select("inner");
  EXPECT_TRUE(prompts.messages.empty());
  // The tree falls back to the drive root at depth 1 without any message. Only the remaining
  // "keep" folder is listed.
  EXPECT_EQ(lines(), (std::vector<Line>{{drive(0), kImgDriveUnfolded},
                                        {"keep", kImgFolderLast},
                                        {drive(1), kImgDriveFolded},
                                        {"Remote Connections", kImgNodeFolded}}));
  EXPECT_EQ(tree().items().selected(), 0);
  EXPECT_EQ(App().trees[0].depth[0], 1);
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), roots[0]);
  EXPECT_EQ(tree().firstItem(1), 2);
}

TEST_F(LocalTree, MissingRootIsADriveNotReady) {
  startWithDrives(2);
  fs::remove_all(disk.path() / "drive1");
  select(drive(1));
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, roots[1] + " : Drive not ready");
  // The refusal leaves the selection and the current line on the same header. The busy count goes
  // back to 0 and redraw is switched back on.
  EXPECT_EQ(tree().items().selected(), 1);
  EXPECT_EQ(App().trees[0].current, 1);
  EXPECT_EQ(App().busy, 0);
  EXPECT_TRUE(tree().items().redraw());
}

// Root reads every folder: a check of access rights runs as "nobody" for
// its moment (the saved user id takes root back).
class AsNobody {
 public:
  // Switches only when the effective user is root, and on_ records whether the switch happened. A
  // non-root run then tests the permission as itself.
  AsNobody() : on_(::geteuid() == 0 && ::seteuid(65534) == 0) {}
  ~AsNobody() {
    // A destructor cannot report through an assertion that returns, so a failed switch back is
    // recorded with ADD_FAILURE.
    if (on_ && ::seteuid(0) != 0) ADD_FAILURE() << "seteuid back to root failed";
  }
  // Copying would restore the user twice, so copying is deleted.
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  bool on_;
};

TEST_F(LocalTree, UnreadableFolderIsRefusedWithAMessage) {
  mkdirs("drive0/locked/inside");
  // The lower user must be able to pass through the test directory for the denial to come from the
  // locked folder alone.
  ASSERT_EQ(::chmod(disk.str().c_str(), 0755), 0);
  startWithDrives(1);
  select(drive(0));
  // The folder is locked only after the drive has been listed, so its line already exists, with
  // the plus image because it has a subfolder.
  ASSERT_EQ(::chmod((disk.path() / "drive0/locked").c_str(), 0), 0);
  {
    AsNobody nobody;
    // The inner scope ends the switched user before the permissions are restored. That way cleanup
    // runs as root again.
    select("locked");
  }
  ::chmod((disk.path() / "drive0/locked").c_str(), 0755);
  ASSERT_EQ(prompts.messages.size(), 1u);
  // The message names the folder with its trailing slash. Folder, depth and line all stay as they
  // were.
  EXPECT_EQ(prompts.messages[0].text,
            roots[0] + "locked/ : Unable to change to new folder, Access Denied");
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), roots[0]);
  EXPECT_EQ(App().trees[0].depth[0], 1);
  EXPECT_EQ(lineAt(1), (Line{"locked", kImgFolderPlusLast}));
}

TEST_F(LocalTree, LinkLoopAndNonUtf8NamesNeverHang) {
  mkdirs("drive0/real");
  // A link to "." makes "loop" lead back to "real" without end.
  fs::create_directory_symlink(".", disk.path() / "drive0/real/loop");
  const std::string odd = "caf\xe9\xff";
  mkdirs("drive0/" + odd);
  startWithDrives(1);
  select(drive(0));
  // The name that is not UTF-8 still gets a line of its own, and selecting it stores its bytes
  // unchanged in the folder path.
  EXPECT_GE(row(odd), 0);
  select(odd);
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), roots[0] + odd + "/");
  tree().SelectItem(1);
  select("real");
  // Down the loop until the system or the path width says no; never a hang.
  for (int i = 0; i < 200 && row("loop") >= 0; ++i) select("loop");
  // However deep the loop goes, the stored path never exceeds 511 bytes, and the tree is left not
  // busy and redrawing.
  EXPECT_LE(App().trees[0].sections[0].currentFolder.length(), 511u);
  EXPECT_EQ(App().busy, 0);
  EXPECT_TRUE(tree().items().redraw());
}

TEST_F(LocalTree, LowerCaseDisplayKeepsTheRealNames) {
  mkdirs("drive0/MixedCase/Sub");
  Settings().lowerCase = {true, true};
  startWithDrives(1);
  // The header is shown in lower case, so its displayed text is read back rather than built with
  // drive().
  select(lineAt(0).text);
  ASSERT_GE(row("mixedcase"), 0);
  select("mixedcase");
  // Only the display is lowered: the current folder keeps the real "MixedCase".
  EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), roots[0] + "MixedCase/");
  EXPECT_EQ(lineAt(3).text, "sub");

  // The option switched off: the real texts come back.
  Settings().lowerCase = {false, false};
  // The flag together with the upper-pair hint makes the views rewrite the texts, and the flag is
  // cleared once they have.
  doc->requests().lowerCaseChanged = true;
  doc->UpdateAllViews(nullptr, kHintUpperPair);
  EXPECT_EQ(lineAt(0).text, drive(0));
  EXPECT_EQ(lineAt(2).text, "MixedCase");
  EXPECT_EQ(lineAt(3).text, "Sub");
  EXPECT_FALSE(doc->requests().lowerCaseChanged);
}

TEST_F(LocalTree, InsertAndReplaceItems) {
  Settings().lowerCase = {true, true};
  startWithDrives(1);
  App().trees[0].current = 0;
  EXPECT_EQ(tree().InsertTreeItem(-1, "LOCAL", kImgFolderLast), 2);
  App().trees[0].current = 1;  // the node: texts keep their case
  EXPECT_EQ(tree().InsertTreeItem(0, "Host", kImgHostFolded), 0);
  EXPECT_EQ(lineAt(0).text, "Host");
  EXPECT_EQ(lineAt(3).text, "local");
  tree().ReplaceTreeItemText(3, "Renamed");
  // Replacing the text leaves the item's image as it was.
  EXPECT_EQ(lineAt(3), (Line{"Renamed", kImgFolderLast}));
}

TEST_F(LocalTree, ChangeWorkingFolder) {
  mkdirs("drive0/temp/sub");
  startWithDrives(2);
  const std::string temp = roots[0] + "temp";
  for (const std::string& typed : {temp + "/", temp}) {
    SCOPED_TRACE(typed);
    doc->InitialUpdate();
    frame.folders.push_back(typed);
    tree().ChangeWorkingFolder(0);
    EXPECT_EQ(App().trees[0].sections[0].currentFolder.view(), temp + "/");
    EXPECT_EQ(App().trees[0].depth[0], 2);
    EXPECT_EQ(lineAt(2), (Line{"temp", kImgCurrentOpen}));
    EXPECT_EQ(tree().items().selected(), 2);
  }
  // Wildcard characters and an empty name are refused with the same message before any folder is
  // tried.
  for (const std::string& bad : {std::string("/x/*"), std::string("a?"), std::string()}) {
    prompts.messages.clear();
    frame.folders.push_back(bad);
    tree().ChangeWorkingFolder(0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Name contains invalid character(s)");
  }
  prompts.messages.clear();
  frame.folders.push_back(roots[0] + "nowhere");
  tree().ChangeWorkingFolder(0);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, roots[0] + "nowhere : Unable to change to new folder");
  // The message caption is the drive's bracketed root.
  EXPECT_EQ(prompts.messages[0].caption, "(" + roots[0] + ")");
}

TEST_F(LocalTree, LocalFolderHelpers) {
  // The root counts as depth 1 and each component below it adds one: "/a/b/" under "/" gives 3.
  EXPECT_EQ(LocalFolderDepth("/", "/"), 1);
  EXPECT_EQ(LocalFolderDepth("/", "/a/b/"), 3);
  EXPECT_EQ(LocalFolderDepth("/r/x/", "/r/x/a/"), 2);
  EXPECT_EQ(LastComponent("/a/b/"), "b");
  // The last component goes and the trailing slash stays, down to "/" itself.
  EXPECT_EQ(ParentFolder("/a/b/"), "/a/");
  EXPECT_EQ(ParentFolder("/a/"), "/");
}

}  // namespace
}  // namespace trelvo::test
