// TreePane's navigation (the class's other half is tree_pane.cpp): what a
// selection in a tree starts: folding and unfolding, descending and going
// up, the "Remote Connections" node, connecting, the IBM VM partition
// change, and the common ends every branch takes.
#include <optional>

#include "model/host_types.h"
#include "model/message_texts.h"
#include "profile/profile_file.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/sections.h"
#include "explorer/local_folder.h"
#include "explorer/tree_pane.h"
#include "listing/listing_store.h"
#include "session/connection_manager.h"
#include "session/folder_navigation.h"

namespace trelvo {

namespace {

// Shows an OK message box only when a prompts seam is installed; with none, the text is dropped
// and the caller carries on as if it had been shown.
void Message(std::string_view text, std::string_view caption, Icon icon) {
  if (Seams().prompts) Seams().prompts->messageBox(text, caption, icon, Buttons::Ok);
}

// Like Message, the status text is set only when a prompts seam is installed.
void Status(std::string_view text) {
  if (Seams().prompts) Seams().prompts->setStatusText(text);
}

// Selecting any of these three host types in SelectionChanged only beeps and ends as a success
// with no change to the lines.
bool IsMvs(int hostType) {
  return hostType == HOST_IBM_MVS_2 || hostType == HOST_IBM_MVS_3 || hostType == HOST_IBM_MVS_4;
}

// Lists the active tree's current remote folder with this tree's update
// skipped meanwhile (a failing listing notifies the views).
int ListRemote(CMainDoc& doc, int tree) {
  // The flag is raised only for the length of the listing, so an update the listing sends does not
  // redraw this tree while it is halfway through a navigation; the listing's result is passed back
  // unchanged.
  doc.requests().half[static_cast<std::size_t>(tree)].skipTreeUpdate = true;
  const int result = ListCurrentFolder();
  doc.requests().half[static_cast<std::size_t>(tree)].skipTreeUpdate = false;
  return result;
}

// Keeps the busy state a navigation found, for its end, and gives the
// previous one back when it returns (navigations can nest).
class BusyScope {
 public:
  // Stores the previous value of the slot for the destructor, then writes the application's busy
  // state as it was before this navigation raised it.
  explicit BusyScope(int& slot) : slot_(slot), saved_(slot) { slot_ = App().busy; }
  ~BusyScope() { slot_ = saved_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  int& slot_;
  int saved_;
};

}  // namespace

// Restores the document's busy state to the one recorded when the navigation began, so a
// navigation started while already busy leaves it busy.
void TreePane::endBusy() { doc_.SetBusy(busyBefore_ != 0); }

// A row is selected only while no navigation runs and only if the row exists; the selection then
// runs the whole SelectionChanged path.
void TreePane::SelectItem(int row) {
  if (App().busy || !items_.valid(row)) return;
  items_.select(row);
  SelectionChanged();
}

void TreePane::cleanUp() {
  // Turns redraw back on, since SelectionChanged turned it off before dispatching.
  items_.setRedraw(true);
  endBusy();
}

void TreePane::notifyOthers() {
  // Marks the other half so its file list does not refill because of this tree's navigation, then
  // updates every view but this one.
  doc_.requests().half[static_cast<std::size_t>(1 - tree_)].skipRefill = true;
  doc_.UpdateAllViews(this, kHintAll);
}

// The section's change in line count goes to shiftAfter before the views are told, so they see the
// moved sections.
void TreePane::successEnd(int section, int delta) {
  shiftAfter(section, delta);
  notifyOthers();
  cleanUp();
}

// Puts back the selected row, the current section and the window title from before the navigation,
// leaving the lines as they are.
void TreePane::failureEnd() {
  Tree& t = App().trees[tree_];
  items_.setRedraw(true);
  items_.select(lastSelection_);
  t.current = t.previous;
  doc_.SetWindowTitle(t.current, tree_);
  endBusy();
}

// Returns false only when section k is still a host section with the same session handle and is
// still connected. Otherwise it cleans up and returns true, and the caller must return at once
// without touching the lines.
bool TreePane::sectionLost(int k, int handle) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  // The index test excludes the last section, and the handle test catches a slot now held by
  // another host.
  const bool there = k < t.count - 1 && t.sections[Slot(k)].sessionHandle == handle;
  if (there && t.sections[Slot(k)].connected) return false;
  // Either the host was taken out meanwhile (its lines went with it), or
  // its connection dropped and it goes now.
  if (there) RemoveSection(tree_, k);
  cleanUp();
  return true;
}

// The message and the removal happen only while the section is still marked connected, so a second
// notice of the same loss does nothing but clean up.
void TreePane::connectionLost(int k) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  if (k < t.count - 1 && t.sections[Slot(k)].connected) {
    t.sections[Slot(k)].connected = 0;
    Message(std::string(texts::kConnectionClosed) + ":  " + t.sections[Slot(k)].displayName.str(),
            kAppTitle, Icon::Information);
    RemoveSection(tree_, k);
  }
  cleanUp();
}

// Finds the parent's path by sending CDUP, refreshing and reading the tree path, then returns to
// the remembered folder. It gives " " when CDUP fails. The final refresh runs in both cases, so
// the section matches the server again.
std::string TreePane::remoteParentText(int k) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  const FtpHandle h = t.sections[Slot(k)].sessionHandle;
  const std::string remembered = t.sections[Slot(k)].currentFolder.str();
  std::string parent = " ";
  if (Seams().engine->ftp_cdup(h) == 0) {
    RefreshRemoteFolder(tree_, k);
    parent = t.path.str();
    // Back by the full path: a bare folder name is not a valid CWD argument
    // for every server kind.
    Seams().engine->ftp_chdir(h, remembered.c_str());
  }
  RefreshRemoteFolder(tree_, k);
  return parent;
}

void TreePane::SelectionChanged() {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  const int index = items_.selected();
  if (index < 0) return;
  // Records the busy state before app.busy is set to 1 further down; the old value of busyBefore_
  // comes back when this call returns.
  BusyScope busy(busyBefore_);
  items_.setRedraw(false);
  doc_.frame().setToolbarBusy(true);
  app.activeTree = tree_;

  t.previous = t.current;
  // Rows past every host section belong to the last section, the Remote Connections node. Example:
  // sections covering rows 0–3 and 4–8 with row 6 selected give k = 1.
  int k = t.count - 1;
  for (int j = 0; j <= t.count - 2; ++j) {
    if (firstItem(j) <= index && index < endOf(j)) {
      k = j;
      break;
    }
  }
  t.current = k;
  const int s = firstItem(k);
  const int e = endOf(k);
  TreeSection& sec = t.sections[Slot(k)];
  // A host section that is neither local nor the node and is no longer connected is refused before
  // anything is changed.
  if (!isLocal(k) && !isNode(k) && !sec.connected) {
    items_.setRedraw(true);
    Message(texts::kConnectionClosed, sec.displayName.view(), Icon::Stop);
    failureEnd();
    return;
  }
  doc_.SetWindowTitle(k, tree_);
  // The folder before the move: failure paths restore it, and descend shows it as the parent line.
  const std::string saved = sec.currentFolder.str();
  app.busy = 1;

  // The order matters: the node, a VM host and an MVS host are handled before any folding, so
  // their header rows never fold.
  if (isNode(k)) return remoteNode(k, s, index);
  if (!isLocal(k) && sec.hostType == HOST_IBM_VM) return changePartition(k, s, e);
  if (!isLocal(k) && IsMvs(sec.hostType)) {
    doc_.frame().beep();
    return successEnd(k, 0);
  }
  // Clicking the header of a section that shows more than its header folds it.
  if (index == s && e - s > 1) return foldSection(k, s, e);
  // Depth 0 or less is folded at the root, 1 is the root unfolded, and 2 or more shows a parent
  // line and a current-folder line.
  const int depth = t.depth[Slot(k)];
  if (depth <= 0) return unfoldSection(k, s);
  if (depth >= 2) return belowRoot(k, s, e, index, saved);
  // Root level. A header that shows no subfolders lists the root again.
  if (index == s) return unfoldSection(k, s);
  const std::string name = lineName(index);
  const int result = changeInto(k, &name);
  if (result < 0) return handleChangeFailure(k, result, saved);
  descend(k, s, e, name, saved, result);
}

// Depth 1 falls back to 0. A deeper section keeps its depth and is marked refold_, so its next
// selection rebuilds the parent and current lines in belowRoot. With s = 3 and e = 8, five lines
// become one and delta is -4.
void TreePane::foldSection(int k, int s, int e) {
  Tree& t = App().trees[tree_];
  if (t.depth[Slot(k)] == 1)
    t.depth[Slot(k)] = 0;
  else if (t.depth[Slot(k)] > 1)
    refold_[Slot(k)] = true;
  items_.remove(s, e - s);
  const std::string header = headerText(k);
  InsertTreeItem(s, header, isLocal(k) ? kImgDriveFolded : kImgHostFolded);
  const int delta = s - e + 1;
  // The current-folder line s + 2 of a deep section collapses into the header. Any other
  // remembered row after the header moves by delta.
  if (lastSelection_ > s) {
    if (lastSelection_ == s + 2)
      lastSelection_ = s;
    else
      lastSelection_ += delta;
  }
  items_.setRedraw(true);
  items_.select(lastSelection_);
  Status("Drive Folded : " + items_.at(s).text);
  shiftAfter(k, delta);
  t.current = t.previous;
  doc_.SetWindowTitle(t.current, tree_);
  endBusy();
}

// Lists the section's root folder and replaces its lines with the header and the root's
// subfolders. Depth becomes 1 only if there is at least one subfolder.
void TreePane::unfoldSection(int k, int s) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  TreeSection& sec = t.sections[Slot(k)];
  const int e = endOf(k);
  if (isLocal(k)) {
    const std::string saved = sec.currentFolder.str();
    sec.currentFolder = rootOf(k);
    const int result = LocalListing();
    // On a drive that is not ready, the folder is restored and the lines stay as they were. A
    // reset folder ends as a success with no line change.
    if (result == kDriveNotReady) {
      sec.currentFolder = saved;
      return failureEnd();
    }
    if (result == kFolderGoneReset) return successEnd(k, 0);
    t.path = rootOf(k);
    t.folderName = LastComponent(rootOf(k));
    items_.remove(s, e - s);
    InsertTreeItem(s, headerText(k), kImgDriveUnfolded);
    const int n = InsertSubfolders(k, s + 1);
    if (n > 0) t.depth[Slot(k)] = 1;
    items_.select(s);
    lastSelection_ = s;
    // A header alone (e - s = 1) with three subfolders gives delta 1 + 3 - 1 = 3.
    return successEnd(k, 1 + n - (e - s));
  }
  // The handle is taken before listing, so sectionLost can tell whether the listing removed or
  // replaced the host.
  const FtpHandle h = sec.sessionHandle;
  const int result = ListRemote(doc_, tree_);
  if (sectionLost(k, h)) return;
  if (result != 0) return failureEnd();
  items_.remove(s, e - s);
  InsertTreeItem(s, headerText(k), kImgHostUnfolded);
  const int n = InsertSubfolders(k, s + 1);
  if (n > 0) t.depth[Slot(k)] = 1;
  items_.select(s);
  lastSelection_ = s;
  successEnd(k, 1 + n - (e - s));
}

// Enters the named folder, or relists the current one when name is null. A local result comes from
// LocalListing. A remote success returns the number of subfolders, and any remote failure returns
// kRemoteChangeFailed.
int TreePane::changeInto(int k, const std::string* name) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  TreeSection& sec = t.sections[Slot(k)];
  if (isLocal(k)) {
    if (name) {
      std::string folder = sec.currentFolder.str() + *name + "/";
      // The trailing slash counts toward the limit, so every stored local folder ends in "/".
      if (folder.size() > FixedText<kPathWidth>::kMaxLength) {
        // A path the section cannot hold is refused, never cut short.
        Message(folder + std::string(texts::kUnableToChangeFolder), sec.displayName.view(),
                Icon::Information);
        items_.setRedraw(true);
        items_.select(lastSelection_);
        endBusy();
        return kDriveNotReady;
      }
      sec.currentFolder = folder;
    }
    t.path = sec.currentFolder.view();
    t.folderName = LastComponent(sec.currentFolder.view());
    return LocalListing();
  }
  const FtpHandle h = sec.sessionHandle;
  if (name && EnterRemoteFolder(*name, tree_, k) != 0) return kRemoteChangeFailed;
  if (sectionLost(k, h)) return kRemoteChangeFailed;
  const int result = ListRemote(doc_, tree_);
  if (sectionLost(k, h)) return kRemoteChangeFailed;
  if (result != 0) {
    // After a failed listing, the server is sent back up with CDUP, unless the connection itself
    // was lost.
    if (name && !IsConnectionLost(result)) {
      Seams().engine->ftp_cdup(h);
      RefreshRemoteFolder(tree_, k);
    }
    return kRemoteChangeFailed;
  }
  if (name) RefreshRemoteFolder(tree_, k);
  return static_cast<int>(t.listing.folderNames.size());
}

void TreePane::handleChangeFailure(int k, int result, const std::string& savedPath) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  // A host that went meanwhile has been dealt with where it was noticed.
  if (!isLocal(k) && (k >= t.count - 1 || !t.sections[Slot(k)].connected)) return cleanUp();
  if (result == kFolderGoneReset) return successEnd(k, 0);
  // Only a local failure needs the saved folder back; a remote failure already returned with CDUP
  // in changeInto.
  if (result == kDriveNotReady) t.sections[Slot(k)].currentFolder = savedPath;
  if (result == kDriveNotReady || result == kRemoteChangeFailed) {
    if (isLocal(k)) {
      t.path = t.sections[Slot(k)].currentFolder.view();
      t.folderName = LastComponent(t.path.view());
    }
    t.current = t.previous;
    doc_.SetWindowTitle(t.current, tree_);
    items_.select(lastSelection_);
  }
  cleanUp();
}

// Raises the depth by one. A local depth is then computed from the path. On a Unix host, the depth
// the server reports must equal that one step, or the section is rebuilt from the server's state
// instead of patched.
void TreePane::descend(int k, int s, int e, const std::string& name, const std::string& savedPath,
                       int subfolders) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  TreeSection& sec = t.sections[Slot(k)];
  const int expected = t.depth[Slot(k)] + 1;
  t.depth[Slot(k)] = expected;
  if (isLocal(k)) {
    t.depth[Slot(k)] = LocalFolderDepth(rootOf(k), sec.currentFolder.view());
  } else if (sec.hostType == HOST_UNIX) {
    ComputeFolderDepth(tree_, k);
    if (t.depth[Slot(k)] != expected) {
      RebuildRemoteSection(k);
      notifyOthers();
      return cleanUp();
    }
  }
  // The section becomes its header, the parent line, the entered folder and its subfolders. With s
  // = 0, e = 5 and n = 2, delta is 2 - 5 + 3 = 0.
  items_.remove(s + 1, e - s - 1);
  InsertTreeItem(s + 1, savedPath, kImgParent);
  InsertTreeItem(s + 2, name, currentFolderImage(subfolders));
  const int n = InsertSubfolders(k, s + 3);
  items_.select(s + 2);
  doc_.frame().focusTree(tree_);
  lastSelection_ = s + 2;
  successEnd(k, n - (e - s) + 3);
}

void TreePane::belowRoot(int k, int s, int e, int index, const std::string& savedPath) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  TreeSection& sec = t.sections[Slot(k)];
  // The first selection after a deep fold relists the current folder and rebuilds the header,
  // parent and current lines, whichever row was clicked.
  if (refold_[Slot(k)]) {
    const int result = changeInto(k, nullptr);
    if (result < 0) return handleChangeFailure(k, result, savedPath);
    refold_[Slot(k)] = false;
    std::string parent;
    if (isLocal(k)) {
      parent = ParentFolder(sec.currentFolder.view());
    } else {
      const FtpHandle h = sec.sessionHandle;
      RefreshRemoteFolder(tree_, k);
      if (t.depth[Slot(k)] > 1) parent = remoteParentText(k);
      if (sectionLost(k, h)) return;
    }
    items_.remove(s, e - s);
    InsertTreeItem(s, headerText(k), isLocal(k) ? kImgDriveUnfolded : kImgHostUnfolded);
    const int lines = 1 + insertFolderLines(k, s + 1, parent, result);
    items_.select(s + 2);
    lastSelection_ = s + 2;
    return successEnd(k, lines - (e - s));
  }
  // Row s + 1 is the parent line and row s + 2 the current folder; later rows are subfolders.
  if (index == s + 1) return goUp(k, s, e, savedPath);
  if (index == s + 2) {
    // A current folder that shows subfolders folds to its single line. With s = 0 and e = 7, delta
    // is -4.
    if (e - s > 3) {
      items_.remove(s + 2, e - s - 2);
      InsertTreeItem(s + 2, t.folderName.str(), kImgCurrentFolded);
      const int delta = s - e + 3;
      shiftAfter(k, delta);
      if (lastSelection_ > index) lastSelection_ += delta;
      items_.setRedraw(true);
      items_.select(lastSelection_);
      Status("Folder Folded : " + t.folderName.str());
      t.current = t.previous;
      doc_.SetWindowTitle(t.current, tree_);
      endBusy();
      return;
    }
    const int result = changeInto(k, nullptr);
    if (result < 0) return handleChangeFailure(k, result, savedPath);
    items_.remove(s + 2, e - s - 2);
    InsertTreeItem(s + 2, t.folderName.str(), currentFolderImage(result));
    const int n = InsertSubfolders(k, s + 3);
    items_.select(s + 2);
    lastSelection_ = s + 2;
    // The current folder is relisted and unfolded below line s + 2.
    return successEnd(k, 1 + n - (e - s - 2));
  }
  const std::string name = lineName(index);
  const int result = changeInto(k, &name);
  if (result < 0) return handleChangeFailure(k, result, savedPath);
  descend(k, s, e, name, savedPath, result);
}

void TreePane::goUp(int k, int s, int e, const std::string& savedPath) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  TreeSection& sec = t.sections[Slot(k)];
  const int depth = t.depth[Slot(k)];
  std::string parent;
  if (isLocal(k)) {
    // At depth 2 the parent is the drive root itself, so no path needs to be cut.
    std::string folder = depth == 2 ? rootOf(k) : ParentFolder(sec.currentFolder.view());
    sec.currentFolder = folder;
    parent = ParentFolder(folder);
  } else {
    const FtpHandle h = sec.sessionHandle;
    bool& deleted = doc_.requests().half[static_cast<std::size_t>(tree_)].folderDeleted;
    // A deleted folder leaves the server already at the parent, so the request is consumed without
    // sending CDUP.
    if (deleted) {
      deleted = false;
    } else {
      const int result = Seams().engine->ftp_cdup(h);
      if (IsConnectionLost(result)) return connectionLost(k);
      if (sectionLost(k, h)) return;
      if (result != 0) {
        Message(texts::kUnableToChangeParent, kAppTitle, Icon::None);
        sec.currentFolder = savedPath;
        return failureEnd();
      }
    }
    RefreshRemoteFolder(tree_, k);
    // A parent line is needed only if the new depth is still above 1.
    if (depth - 1 > 1) parent = remoteParentText(k);
    if (sectionLost(k, h)) return;
  }
  const int result = changeInto(k, nullptr);
  if (result < 0) return handleChangeFailure(k, result, savedPath);
  items_.remove(s + 1, e - s - 1);
  int lines;
  // Back at the root, the section shows its header and the root's subfolders, and the header is
  // selected.
  if (depth == 2) {
    t.depth[Slot(k)] = 1;
    lines = InsertSubfolders(k, s + 1);
    items_.select(s);
    lastSelection_ = s;
  } else {
    t.depth[Slot(k)] = depth - 1;
    lines = insertFolderLines(k, s + 1, parent, result);
    items_.select(s + 2);
    lastSelection_ = s + 2;
  }
  successEnd(k, lines - (e - s - 1));
}

void TreePane::remoteNode(int k, int s, int index) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  const bool pending = ConnectionManager().connectRequest[static_cast<std::size_t>(tree_)] != 0;
  // The node is last, so everything from its row to the end is replaced. It is unfolded to list
  // the saved connections, or folded when its own row is clicked. A pending connect request, or a
  // click on a profile row, connects instead.
  if (!pending && t.depth[Slot(k)] == 0) {
    items_.setRedraw(true);
    items_.remove(s, items_.count() - s);
    InsertTreeItem(-1, "Remote Connections", kImgNodeUnfolded);
    t.depth[Slot(k)] = 1;
    std::vector<TreeItem> profiles;
    if (Seams().prompts)
      for (std::string& name : ListSavedConnections())
        profiles.push_back({std::move(name), kImgProfile, {}});
    items_.insertMany(-1, std::move(profiles));
  } else if (!pending && index == s) {
    t.depth[Slot(k)] = 0;
    items_.remove(s, items_.count() - s);
    InsertTreeItem(-1, "Remote Connections", kImgNodeFolded);
    items_.setRedraw(true);
  } else {
    return connect(k, s, index);
  }
  items_.select(lastSelection_);
  t.current = t.previous;
  doc_.SetWindowTitle(t.current, tree_);
  endBusy();
}

void TreePane::connect(int k, int s, int index) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  const bool pending = ConnectionManager().connectRequest[static_cast<std::size_t>(tree_)] != 0;
  std::optional<std::string> name;
  // A pending connect request supplies its own host, so no profile name is taken from the clicked
  // row.
  if (!pending) name = items_.at(index).text;
  // BeginRemoteSection can change t.previous, so the value is kept; a failure then returns to the
  // section selected before the click.
  const int previous = t.previous;
  if (BeginRemoteSection(tree_) < 0) return failureEnd();
  t.previous = previous;
  items_.setRedraw(true);

  const int result = ConnectSection(name ? std::optional<std::string_view>(*name) : std::nullopt);
  if (result != kConnected) {
    if (result == kConnectCancelled) {
      Status("Connecting cancelled on user request");
    } else {
      const std::string text = std::string(texts::kUnableToConnect) +
                               t.sections[Slot(k)].displayName.str() +
                               ConnectionManager().openFailure;
      Message(text, kAppTitle, Icon::None);
      Status(text);
    }
    t.sections[Slot(k)].connected = 0;
    AbandonRemoteSection(tree_);
    return failureEnd();
  }
  TreeSection& sec = t.sections[Slot(k)];
  if (t.depth[Slot(k)] < 0) {
    Message("Internal Error (Invalid Tree Level), Please contact Kalvenor Corp.", kAppTitle,
            Icon::Stop);
    sec.connected = 0;
  }
  const int depth = t.depth[Slot(k)];
  std::string parent;
  if (depth > 1) parent = remoteParentText(k);
  // Same skipping as in ListRemote, around the check of the new connection.
  doc_.requests().half[static_cast<std::size_t>(tree_)].skipTreeUpdate = true;
  const int checked = CheckConnectedSection();
  doc_.requests().half[static_cast<std::size_t>(tree_)].skipTreeUpdate = false;
  if (checked != kConnected) {
    t.sections[Slot(k)].connected = 0;
    AbandonRemoteSection(tree_);
    Status(" ");
    return failureEnd();
  }

  sec.connected = 1;
  CommitRemoteSection(tree_);
  doc_.SetWindowTitle(k, tree_);
  doc_.SetDisconnectAvailable(true);
  InsertTreeItem(s, sec.displayName.str(), kImgHostUnfolded);
  // delta counts the lines added after the new header: the parent and current lines when deeper
  // than the root, the subfolders, and for a VM host one name line.
  int delta = 0;
  int row = s + 1;
  if (depth > 1) {
    InsertTreeItem(s + 1, parent, kImgParent);
    InsertTreeItem(s + 2, t.folderName.str(),
                   currentFolderImage(static_cast<int>(t.listing.folderNames.size())));
    lastSelection_ = s + 2;
    delta = 2;
    row = s + 3;
  } else {
    lastSelection_ = s;
  }
  items_.select(lastSelection_);
  doc_.frame().focusTree(tree_);
  delta += InsertSubfolders(k, row);
  refold_[Slot(k)] = false;
  // The following section's first row is set to just after the new header before delta is handed
  // to successEnd.
  first_[Slot(k + 1)] = s + 1;
  if (sec.hostType == HOST_IBM_VM) {
    InsertTreeItem(s + 1, t.folderName.str(), kImgCurrentPlain);
    ++delta;
  }
  successEnd(k, delta);
}

void TreePane::changePartition(int k, int s, int e) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  TreeSection& sec = t.sections[Slot(k)];
  std::optional<PartitionChoice> choice;
  if (doc_.prompts()) choice = doc_.prompts()->changePartitionDialog();
  // A cancelled dialog, or no prompts, changes nothing but puts the focus back on this tree.
  if (!choice) {
    failureEnd();
    doc_.frame().focusTree(tree_);
    return;
  }
  t.depth[Slot(k)] = 1;
  const FtpHandle h = sec.sessionHandle;
  int result = Seams().engine->ftp_chdir(h, choice->target.c_str());
  if (IsConnectionLost(result)) return connectionLost(k);
  if (sectionLost(k, h)) return;
  if (result != 0) {
    std::string text = choice->target + std::string(texts::kUnableToChangeFolder);
    // FTP reply 550 adds the access-denied text to the message.
    if (result == 550) text += texts::kAccessDenied;
    Message(text, sec.displayName.view(), Icon::Information);
    return failureEnd();
  }
  // The account command is sent only when the dialog gave an account, and only a lost connection
  // stops the change there.
  if (!choice->account.empty()) {
    result = Seams().engine->ftp_account(h, choice->account.c_str());
    if (IsConnectionLost(result)) return connectionLost(k);
  }
  result = ListRemote(doc_, tree_);
  if (sectionLost(k, h)) return;
  if (result != 0) return failureEnd();
  // A folded host shows its header alone: the name line is added, not swapped.
  int delta = 1;
  if (e - s > 1) {
    items_.remove(s + 1, 1);
    delta = 0;
  }
  InsertTreeItem(s + 1, choice->target, kImgCurrentPlain);
  items_.select(s + 1);
  lastSelection_ = s + 1;
  sec.currentFolder = choice->target;
  t.folderName = choice->target;
  t.path = choice->target;
  successEnd(k, delta);
}

// Rebuilds a remote section from the server's current folder and depth. Busy is raised only if it
// was not already on, and lowered only if it was raised here. A section marked refold_ keeps its
// folded lines, so only its data is refreshed.
void TreePane::RebuildRemoteSection(int section) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  if (!IsRemoteSection(tree_, section)) return;
  const bool raised = !app.busy;
  if (raised) doc_.SetBusy(true);
  TreeSection& sec = t.sections[Slot(section)];
  const FtpHandle h = sec.sessionHandle;
  RefreshRemoteFolder(tree_, section);
  ComputeFolderDepth(tree_, section);
  const int depth = t.depth[Slot(section)];
  std::string parent;
  if (depth > 1) parent = remoteParentText(section);
  items_.setRedraw(false);
  app.activeTree = tree_;
  t.current = section;
  const int result = ListRemote(doc_, tree_);
  // The listing can remove or replace the host, so its slot and handle are checked before the
  // lines are touched.
  const bool there = section < t.count - 1 && t.sections[Slot(section)].sessionHandle == h;
  if (result != 0 || !there) {
    items_.setRedraw(true);
    if (raised) doc_.SetBusy(false);
    return;
  }
  if (!refold_[Slot(section)]) {
    const int s = firstItem(section);
    const int e = endOf(section);
    items_.remove(s, e - s);
    InsertTreeItem(s, sec.displayName.str(), kImgHostUnfolded);
    int lines = 1;
    if (depth < 2) {
      lastSelection_ = s;
      lines += InsertSubfolders(section, s + 1);
    } else {
      lines +=
          insertFolderLines(section, s + 1, parent, static_cast<int>(t.listing.folderNames.size()));
      lastSelection_ = s + 2;
    }
    items_.select(lastSelection_);
    shiftAfter(section, lines - (e - s));
  }
  items_.setRedraw(true);
  if (raised) doc_.SetBusy(false);
}

}  // namespace trelvo
