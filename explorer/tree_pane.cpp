/*
 * Builds and rebuilds the lines of one tree pane over the tree state in App(). Each section (local
 * drives first, then remote sections, the connections node last) owns a contiguous run of rows
 * starting at first_[section]. Every change that adds or removes rows in one section must shift
 * the starts of all later sections by the same amount. The change-folder dialog runs through
 * ChangeWorkingFolder into a local or a remote branch; each reads the new subfolders and replaces
 * the section's rows through showChangedFolder. OnUpdate consumes the document's pending request
 * flags for this tree, clearing each one as it handles it.
 */
#include "explorer/tree_pane.h"

#include <sys/stat.h>

#include <algorithm>

#include "profile/app_settings.h"
#include "model/message_texts.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/sections.h"
#include "explorer/file_list.h"
#include "explorer/local_folder.h"
#include "listing/listing_store.h"
#include "session/connection_manager.h"
#include "session/folder_navigation.h"

namespace trelvo {

namespace {

// Only ASCII A-Z are lowered; every other byte, multibyte UTF-8 included, passes through
// unchanged.
std::string ToLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return text;
}

// Without a prompt seam the message is simply not shown.
void Message(std::string_view text, std::string_view caption, Icon icon) {
  if (Seams().prompts) Seams().prompts->messageBox(text, caption, icon, Buttons::Ok);
}

}  // namespace

// tree & 1 keeps the index at 0 or 1 whatever is passed.
TreePane::TreePane(CMainDoc& doc, int tree) : doc_(doc), tree_(tree & 1) {}

// Any section at or past the tree's count maps to the item count, so endOf of the last section is
// the end of the list.
int TreePane::firstItem(int section) const {
  const Tree& t = App().trees[tree_];
  if (section >= t.count) return items_.count();
  return first_[Slot(section)];
}

int TreePane::endOf(int section) const { return firstItem(section + 1); }

// Only the starts of later sections move; the section's own start stays where its header is.
void TreePane::shiftAfter(int section, int delta) {
  const Tree& t = App().trees[tree_];
  for (int j = section + 1; j < t.count; ++j) first_[Slot(j)] += delta;
}

bool TreePane::isLocal(int section) const { return section >= 0 && section < App().ndrives; }

bool TreePane::isNode(int section) const { return section == App().trees[tree_].count - 1; }

// Sections past the drive table have no drive root and get "/". The static string keeps the
// returned reference valid.
const std::string& TreePane::rootOf(int section) const {
  static const std::string kSlash = "/";
  const auto& drives = doc_.drives();
  if (section < 0 || section >= static_cast<int>(drives.size())) return kSlash;
  return drives[static_cast<std::size_t>(section)].root;
}

std::string TreePane::headerText(int section) const {
  if (isLocal(section)) return DriveText(doc_.drives()[static_cast<std::size_t>(section)]);
  return App().trees[tree_].sections[Slot(section)].displayName.str();
}

bool TreePane::lowerCase() const { return Settings().lowerCase[static_cast<std::size_t>(tree_)]; }

// With the lower-case option on and a local current section, the shown text is lowered. The
// original is kept in name only when lowering changed it, so realName() still gives the on-disk
// spelling. The rule follows the tree's current section, not the section the row belongs to.
int TreePane::InsertTreeItem(int row, std::string text, int image) {
  const Tree& t = App().trees[tree_];
  TreeItem item;
  item.image = image;
  if (lowerCase() && isLocal(t.current)) {
    std::string lower = ToLower(text);
    if (lower != text) item.name = std::move(text);
    item.text = std::move(lower);
  } else {
    item.text = std::move(text);
  }
  return items_.insert(row, std::move(item));
}

void TreePane::ReplaceTreeItemText(int row, std::string text) {
  if (!items_.valid(row)) return;
  items_.setText(row, std::move(text));
}

std::string TreePane::lineName(int row) const {
  return items_.valid(row) ? items_.at(row).realName() : std::string();
}

// Resets every section slot and sets first_ to 0, 1, 2, ..., so that each section starts as one
// header line. With 3 drives, rows 0-2 are the drives, row 3 is Remote Connections and count
// becomes 4.
void TreePane::InitialUpdate() {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  for (int k = 0; k < MAX_TREE_SECTIONS; ++k) {
    TreeSection& sec = t.sections[static_cast<std::size_t>(k)];
    sec = TreeSection{};
    sec.separator = '/';
    sec.hostType = 1;
  }
  t.depth.fill(0);
  refold_.fill(false);
  for (int k = 0; k < MAX_TREE_SECTIONS + 2; ++k) first_[static_cast<std::size_t>(k)] = k;
  items_.clear();
  t.current = 0;

  const int ndrives = app.ndrives;
  for (int i = 0; i < ndrives; ++i) {
    const std::string text = DriveText(doc_.drives()[static_cast<std::size_t>(i)]);
    InsertTreeItem(i, text, kImgDriveFolded);
    t.sections[static_cast<std::size_t>(i)].displayName = text;
    t.sections[static_cast<std::size_t>(i)].currentFolder = rootOf(i);
  }
  InsertTreeItem(-1, "Remote Connections", kImgNodeFolded);
  t.sections[static_cast<std::size_t>(ndrives)].displayName = "Remote Connections";
  t.count = ndrives + 1;
  // Row 1 is selected and section 1 becomes current: the second drive, or the node when there is
  // only one drive.
  if (ndrives >= 1) {
    items_.select(1);
    lastSelection_ = 1;
    t.current = ndrives >= 2 ? 1 : ndrives;
    doc_.frame().focusTree(tree_);
  } else {
    t.current = 0;
  }
  if (ndrives >= MAX_TREE_SECTIONS)
    Message("Internal Error (No of Drives), Please contact Kalvenor Corp.", kAppTitle, Icon::None);
}

int TreePane::LocalListing() {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  const int k = t.current;
  const std::string folder = t.sections[Slot(k)].currentFolder.str();
  EntryNamesRead read = ReadEntryNames(folder, EntryKind::kFolder);
  // The listing succeeded: the count of subfolders is the result.
  if (read.error == 0) {
    folderNames_ = std::move(read.names);
    return static_cast<int>(folderNames_.size());
  }
  folderNames_.clear();
  // A folder that can still be entered, although its listing failed, counts as having no
  // subfolders.
  if (EnterLocalFolder(folder) == 0) return 0;

  struct stat st;
  const bool stillThere = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const std::string root = rootOf(k);
  // Only a vanished folder on a root that can be entered falls through to the reset; every other
  // failure is reported here.
  if (stillThere || EnterLocalFolder(root) != 0) {
    // A folder that is there but may not be read is refused like a folder
    // change the system denies; a root that cannot be entered is a drive
    // that is not ready.
    if (stillThere)
      Message(
          folder + std::string(texts::kUnableToChangeFolder) + std::string(texts::kAccessDenied),
          t.sections[Slot(k)].displayName.view(), Icon::Information);
    else
      Message(root + " : Drive not ready", kAppTitle, Icon::None);
    // The redraw switched off by the navigation is restored, along with the previous selection,
    // before the failure is returned.
    items_.setRedraw(true);
    items_.select(lastSelection_);
    endBusy();
    return kDriveNotReady;
  }
  return resetToRoot(k);
}

// Collapses section k to its root. It rereads the drives, replaces the section's rows with an
// unfolded header plus the root's subfolders, and shifts later sections by the net change. A
// section of 6 rows whose root has 3 subfolders becomes 4 rows, so later starts move by 1+3-6 =
// -2.
int TreePane::resetToRoot(int k) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  doc_.RereadDrives();
  TreeSection& sec = t.sections[Slot(k)];
  const std::string text = headerText(k);
  sec.displayName = text;
  sec.currentFolder = rootOf(k);
  refold_[Slot(k)] = false;
  const int s = firstItem(k);
  const int e = endOf(k);
  items_.remove(s, e - s);
  InsertTreeItem(s, text, kImgDriveUnfolded);
  t.depth[Slot(k)] = 1;
  t.path = rootOf(k);
  t.folderName = LastComponent(rootOf(k));
  int n = 0;
  EntryNamesRead read = ReadEntryNames(rootOf(k), EntryKind::kFolder);
  if (read.error == 0) {
    folderNames_ = std::move(read.names);
    n = InsertSubfolders(k, s + 1);
  } else {
    folderNames_.clear();
  }
  shiftAfter(k, 1 + n - (e - s));
  items_.select(s);
  lastSelection_ = s;
  return kFolderGoneReset;
}

// All lines are built first and inserted with one insertMany, so the observer hears of a single
// insertion. The final entry gets the "last" image variant. Local entries get a plus box when the
// folder has subfolders of its own, probed on disk for each entry.
int TreePane::InsertSubfolders(int section, int base) {
  Tree& t = App().trees[tree_];
  std::vector<TreeItem> lines;
  const bool lower = lowerCase() && isLocal(t.current);
  if (isLocal(section)) {
    const std::string folder = t.sections[Slot(section)].currentFolder.str();
    const std::size_t n = folderNames_.size();
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const bool last = i + 1 == n;
      const bool more = HasSubfolders(folder + folderNames_[i] + "/");
      TreeItem item;
      item.image = more ? (last ? kImgFolderPlusLast : kImgFolderPlusMore)
                        : (last ? kImgFolderLast : kImgFolderMore);
      item.text = lower ? ToLower(folderNames_[i]) : folderNames_[i];
      // The real name is kept only when lowering changed the text.
      if (item.text != folderNames_[i]) item.name = folderNames_[i];
      lines.push_back(std::move(item));
    }
  } else {
    const TreeListing& listing = t.listing;
    const std::size_t n = listing.folderNames.size();
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const bool last = i + 1 == n;
      // A missing link flag counts as no link.
      const bool link = i < listing.folderLinks.size() && listing.folderLinks[i] == "Y";
      TreeItem item;
      item.image =
          link ? (last ? kImgLinkLast : kImgLinkMore) : (last ? kImgFolderLast : kImgFolderMore);
      item.text = listing.folderNames[i];
      lines.push_back(std::move(item));
    }
  }
  const int count = static_cast<int>(lines.size());
  items_.insertMany(base, std::move(lines));
  return count;
}

int TreePane::currentFolderImage(int subfolders) const {
  return subfolders > 0 ? kImgCurrentOpen : kImgCurrentPlain;
}

// Returns the rows added: the parent line, the current-folder line and the subfolders.
int TreePane::insertFolderLines(int section, int row, const std::string& parentText,
                                int subfolders) {
  const Tree& t = App().trees[tree_];
  InsertTreeItem(row, parentText, kImgParent);
  InsertTreeItem(row + 1, t.folderName.str(), currentFolderImage(subfolders));
  return 2 + InsertSubfolders(section, row + 2);
}

void TreePane::ChangeDrive() {
  AppState& app = App();
  const Tree& t = app.trees[app.activeTree & 1];
  if (!doc_.prompts()) return;
  std::vector<std::string> names;
  int preselect = 0;
  // The loop stops before the node section (count-1), so only drives and remote sections are
  // offered.
  for (int k = 0; k <= t.count - 2; ++k) {
    names.push_back(t.sections[Slot(k)].displayName.str());
    if (k == t.current) preselect = k;
  }
  std::optional<int> chosen = doc_.prompts()->driveDialog(names, preselect);
  // A cancelled dialog falls through to the change-folder dialog for the selected row.
  if (!chosen) {
    ChangeWorkingFolder(items_.selected());
    return;
  }
  // Only an index below the node section is acted on; it is mapped to that section's header row.
  if (*chosen >= 0 && *chosen < App().trees[tree_].count - 1)
    ChangeWorkingFolder(firstItem(*chosen));
}

void TreePane::ChangeWorkingFolder(int row) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  if (app.busy || !doc_.prompts() || !items_.valid(row)) return;
  busyBefore_ = 0;
  int k = -1;
  // Finds the section whose row range holds row. The node section is not searched, so a row in it
  // leaves k at -1 and nothing happens.
  for (int j = 0; j <= t.count - 2; ++j)
    if (firstItem(j) <= row && row < endOf(j)) k = j;
  if (k < 0) return;

  std::optional<std::string> typed =
      doc_.prompts()->changeFolderDialog(t.sections[Slot(k)].currentFolder.view());
  if (!typed) return;
  // Empty text and wildcard characters are refused before any folder change is tried.
  if (typed->empty() || typed->find_first_of("*?") != std::string::npos) {
    Message(texts::kInvalidCharacters, kAppTitle, Icon::Information);
    return;
  }
  if (isLocal(k))
    changeLocalFolder(k, *typed);
  else
    changeRemoteFolder(k, *typed);
}

void TreePane::changeLocalFolder(int k, std::string text) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  const Tree& active = app.trees[app.activeTree & 1];
  const std::string activePath = active.sections[Slot(active.current)].currentFolder.str();
  // A relative text is taken from the section's current folder.
  if (text.front() != '/') text = t.sections[Slot(k)].currentFolder.str() + text;
  // A trailing slash is dropped for the comparisons, except on "/" itself.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  // Going to the folder the active tree already shows does nothing; both the spelling without and
  // the one with a slash are checked.
  if (text == activePath || text + "/" == activePath) return;
  // A path too long for kPathWidth is refused like one that cannot be entered. The +1 leaves room
  // for the slash appended below.
  if (EnterLocalFolder(text) != 0 || text.size() + 1 >= kPathWidth) {
    Message(text + std::string(texts::kUnableToChangeFolder),
            t.sections[Slot(k)].displayName.view(), Icon::Information);
    return;
  }
  refold_[Slot(k)] = false;
  if (text.back() != '/') text += '/';
  // The drive whose root holds the folder (the longest root that is a prefix).
  std::size_t best = 0;
  for (int d = 0; d < app.ndrives; ++d) {
    const std::string& root = rootOf(d);
    if (text.compare(0, root.size(), root) == 0 && root.size() > best) {
      best = root.size();
      k = d;
    }
  }
  // The comparison is repeated now that the text ends in a slash.
  if (text == activePath) return;
  items_.setRedraw(false);
  doc_.SetBusy(true);
  app.activeTree = tree_;
  t.current = k;
  // The old folder is kept so that a drive that is not ready can put it back.
  const std::string saved = t.sections[Slot(k)].currentFolder.str();
  t.sections[Slot(k)].currentFolder = text;
  const int result = LocalListing();
  if (result == kDriveNotReady) {
    t.sections[Slot(k)].currentFolder = saved;
    return;
  }
  // The folder vanished and resetToRoot already rebuilt the section and shifted later sections, so
  // only the end steps run, with a zero shift.
  if (result == kFolderGoneReset) {
    successEnd(k, 0);
    return;
  }
  t.depth[Slot(k)] = LocalFolderDepth(rootOf(k), text);
  t.path = text;
  t.folderName = LastComponent(text);
  showChangedFolder(k, kImgDriveUnfolded, ParentFolder(text), result);
}

void TreePane::changeRemoteFolder(int k, std::string text) {
  AppState& app = App();
  Tree& t = app.trees[tree_];
  TreeSection& sec = t.sections[Slot(k)];
  const FtpHandle h = sec.sessionHandle;
  // The server's separator, not '/', is trimmed, and an unchanged folder does nothing.
  if (text.size() > 1 && text.back() == sec.separator) text.pop_back();
  if (text == sec.currentFolder.view()) return;
  const std::string host = sec.displayName.str();
  int result = Seams().engine->ftp_chdir(h, text.c_str());
  // A lost connection closes the section only once: the connected flag is cleared before the
  // message, and the section is removed from whichever tree holds the handle.
  if (IsConnectionLost(result)) {
    SectionRef ref = FindSectionByHandle(h);
    if (ref.found() && app.trees[ref.tree].sections[Slot(ref.section)].connected) {
      app.trees[ref.tree].sections[Slot(ref.section)].connected = 0;
      Message(std::string(texts::kConnectionClosed) + ": " + host, kAppTitle, Icon::Information);
      RemoveSection(ref.tree, ref.section);
    }
    return;
  }
  if (result != 0) {
    std::string message = text + std::string(texts::kUnableToChangeFolder);
    // A 550 reply adds the access-denied text.
    if (result == 550) message += texts::kAccessDenied;
    Message(message, host, Icon::Information);
    return;
  }
  items_.setRedraw(false);
  doc_.SetBusy(true);
  app.activeTree = tree_;
  const int previousCurrent = t.current;
  t.current = k;
  const std::string saved = sec.currentFolder.str();
  RefreshRemoteFolder(tree_, k);
  ComputeFolderDepth(tree_, k);
  // A section can vanish during any server call, so the work stops after each call if it did.
  if (sectionLost(k, h)) return;
  std::string parent;
  if (t.depth[Slot(k)] > 1) parent = remoteParentText(k);
  if (sectionLost(k, h)) return;
  // While the flag is set, OnUpdate returns at once for this tree, so an update raised during the
  // listing leaves the rows alone. The flag is cleared afterwards in either case.
  doc_.requests().half[tree_].skipTreeUpdate = true;
  result = ListCurrentFolder();
  doc_.requests().half[tree_].skipTreeUpdate = false;
  if (sectionLost(k, h)) return;
  // On failure the server is sent back to the saved folder and the section's state is recomputed
  // before cleanup.
  if (result != 0) {
    // Back where the section was, as if nothing had been asked.
    Seams().engine->ftp_chdir(h, saved.c_str());
    RefreshRemoteFolder(tree_, k);
    ComputeFolderDepth(tree_, k);
    t.current = previousCurrent;
    cleanUp();
    return;
  }
  refold_[Slot(k)] = false;
  showChangedFolder(k, kImgHostUnfolded, parent, static_cast<int>(t.listing.folderNames.size()));
}

// Replaces section k's rows with the header and then, at depth above 1, the parent, current-folder
// and subfolder lines (the current-folder line at s+2 is selected). Otherwise only the subfolders
// follow the header, which is selected. successEnd gets the net row change: 5 old rows replaced by
// 1+2+4 new ones gives +2.
void TreePane::showChangedFolder(int k, int headerImage, const std::string& parentText,
                                 int subfolders) {
  const int s = firstItem(k);
  const int e = endOf(k);
  items_.remove(s, e - s);
  InsertTreeItem(s, headerText(k), headerImage);
  int lines = 1;
  if (App().trees[tree_].depth[Slot(k)] > 1) {
    lines += insertFolderLines(k, s + 1, parentText, subfolders);
    lastSelection_ = s + 2;
  } else {
    lines += InsertSubfolders(k, s + 1);
    lastSelection_ = s;
  }
  items_.select(lastSelection_);
  successEnd(k, lines - (e - s));
  doc_.frame().focusTree(tree_);
}

// Pending requests are handled in a fixed order and each flag is cleared as it is handled; a set
// skip flag consumes the whole call.
void TreePane::OnUpdate(DocView* /*sender*/, int /*hint*/) {
  AppState& app = App();
  ViewRequests& requests = doc_.requests();
  HalfRequests& mine = requests.half[tree_];
  if (mine.skipTreeUpdate) {
    mine.skipTreeUpdate = false;
    return;
  }
  if (mine.reselect) {
    mine.reselect = false;
    items_.select(lastSelection_);
    doc_.frame().focusTree(tree_);
  }
  const bool active = app.activeTree == tree_;
  // Rename and delete apply only in the active tree, where lastSelection_ is the line they
  // concern.
  if (requests.folderNameChanged && active) {
    requests.folderNameChanged = false;
    ReplaceTreeItemText(lastSelection_, requests.newFolderName);
    items_.select(lastSelection_);
    doc_.frame().focusTree(tree_);
  }
  if (mine.folderDeleted && active) {
    // After a delete, the line above is selected and its navigation runs.
    items_.select(lastSelection_ - 1);
    SelectionChanged();
    mine.folderDeleted = false;
  }
  // A connect request selects the node's header and runs its navigation.
  if (ConnectionManager().connectRequest[static_cast<std::size_t>(tree_)]) {
    items_.select(firstItem(app.trees[tree_].count - 1));
    SelectionChanged();
    ConnectionManager().connectRequest[static_cast<std::size_t>(tree_)] = 0;
  }
  // The navigation on the current section's header runs twice.
  if (mine.relist) {
    mine.relist = false;
    items_.select(firstItem(app.trees[tree_].current));
    SelectionChanged();
    items_.select(firstItem(app.trees[tree_].current));
    SelectionChanged();
  }
  // Re-renders every local row (those before the first remote section) from its real name, or from
  // the drive text for a header. Only rows whose text or name changed are replaced, by a remove
  // followed by an insert.
  if (requests.lowerCaseChanged) {
    requests.lowerCaseChanged = false;
    const bool lower = lowerCase();
    const int end = firstItem(app.ndrives);
    for (int row = 0; row < end && row < items_.count(); ++row) {
      int section = 0;
      while (section + 1 < app.ndrives && firstItem(section + 1) <= row) ++section;
      std::string text =
          row == firstItem(section) ? headerText(section) : items_.at(row).realName();
      TreeItem item = items_.at(row);
      item.name.clear();
      if (lower) {
        std::string l = ToLower(text);
        if (l != text) item.name = text;
        item.text = std::move(l);
      } else {
        item.text = std::move(text);
      }
      if (item.text != items_.at(row).text || item.name != items_.at(row).name) {
        items_.remove(row, 1);
        items_.insert(row, std::move(item));
      }
    }
    items_.select(lastSelection_);
  }
}

void TreePane::FolderCreated(const std::string& name) {
  const Tree& t = App().trees[tree_];
  const int k = t.current;
  const int s = firstItem(k);
  const int e = endOf(k);
  // Nothing is added unless the section is unfolded, shows more than its header, and the
  // remembered selection lies inside it.
  if (t.depth[Slot(k)] <= 0 || e - s < 2 || lastSelection_ < s || lastSelection_ >= e) return;
  // The new line is the last child only when the folder showed no subfolder.
  const int row = lastSelection_ + 1;
  // A level-2 line right below means subfolders already exist, so the new line is not the last
  // one.
  const bool hadSubfolders = row < e && items_.at(row).level() == 2;
  InsertTreeItem(row, name, hadSubfolders ? kImgFolderMore : kImgFolderLast);
  // The one added row moves every later section down by one.
  shiftAfter(k, 1);
  items_.select(lastSelection_);
}

int TreePane::RemoveSectionLines(int section) {
  const int s = firstItem(section);
  const int e = endOf(section);
  items_.remove(s, e - s);
  return e - s;
}

// Moves the section tables up one slot from section on: slot i takes slot i+1's start less the
// removed rows, and the freed last refold slot is cleared. The selection moves up by the removed
// count only when the removed section was not the current one and lay before it.
void TreePane::SectionsMovedDown(int section, int removedLines, bool wasCurrent, int oldCurrent) {
  for (int i = section; i < MAX_TREE_SECTIONS + 1; ++i) {
    first_[Slot(i)] = first_[Slot(i + 1)] - removedLines;
    refold_[Slot(i)] = refold_[Slot(i + 1)];
  }
  refold_[Slot(MAX_TREE_SECTIONS + 1)] = false;
  if (!wasCurrent && section < oldCurrent) {
    lastSelection_ -= removedLines;
    items_.select(lastSelection_);
  }
}

}  // namespace trelvo
