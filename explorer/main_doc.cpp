/*
 * Holds the explorer's two halves and ties them to the shared program state. The constructor
 * builds a tree pane and a file list for each tree and registers them as the first four views.
 * InitialUpdate resets the program state, requests, transfer order and selections before the trees
 * run their own initial update. UpdateAllViews is the one broadcast path, and the section-observer
 * callbacks come in pairs: sectionRemoving records what sectionRemoved then uses to shift the tree
 * and choose which views to notify.
 */
#include "explorer/main_doc.h"

#include <algorithm>

#include "model/prompts.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "explorer/command_state.h"
#include "explorer/file_list.h"
#include "explorer/tree_pane.h"

namespace trelvo {

CMainDoc::CMainDoc() {
  for (int t = 0; t < 2; ++t) {
    trees_[t] = std::make_unique<TreePane>(*this, t);
    lists_[t] = std::make_unique<FileListPane>(*this, t);
  }
  // views_ is filled after all four panes exist, in the order upper tree, upper list, lower tree,
  // lower list.
  views_ = {trees_[0].get(), lists_[0].get(), trees_[1].get(), lists_[1].get()};
}

CMainDoc::~CMainDoc() = default;

// A null frame falls back to the do-nothing member frame, so frame_ is never null and the Set
// methods call it unchecked.
void CMainDoc::setFrame(FrameHooks* frame) { frame_ = frame ? frame : &noFrame_; }

void CMainDoc::InitialUpdate() { InitialUpdate(ListLocalDrives()); }

void CMainDoc::InitialUpdate(std::vector<LocalDrive> drives) {
  // Drives beyond kMaxDrives are cut before app.ndrives is taken from the list's size.
  if (static_cast<int>(drives.size()) > kMaxDrives) drives.resize(kMaxDrives);
  drives_ = std::move(drives);
  // The seams in App() stay as the program set them.
  AppState& app = App();
  app.ndrives = static_cast<int>(drives_.size());
  app.activeTree = 0;
  for (Tree& t : app.trees) {
    t.listing.clear();
    t.previous = 0;
    t.path.clear();
    t.folderName.clear();
  }
  requests_.clear();
  transfer_.clear();
  for (TransferSelection& s : selections_) s.clear();
  disconnectAvailable_ = false;
  for (auto& list : lists_) list->rows().clear();
  // The lists are emptied before the trees' initial update runs.
  for (auto& tree : trees_) tree->InitialUpdate();
}

void CMainDoc::RereadDrives() {
  std::vector<LocalDrive> now = ListLocalDrives();
  // The section table holds one place per drive: only a list of the same
  // length replaces the one read at the start.
  if (now.size() == drives_.size()) drives_ = std::move(now);
}

void CMainDoc::AddView(DocView* view) {
  // Null and already registered views are ignored, so each view is notified at most once per
  // broadcast.
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CMainDoc::RemoveView(DocView* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void CMainDoc::UpdateAllViews(DocView* sender, int hint) {
  // A hook may add or remove views; walk a copy.
  const std::vector<DocView*> views = views_;
  for (DocView* view : views) {
    if (view == sender) continue;
    // A view removed by an earlier hook during this broadcast is skipped; one added during it is
    // not reached until the next broadcast.
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) continue;
    // A view whose hint is 0 receives every broadcast except its own.
    if (HintConcerns(hint, view->viewHint()) || view->viewHint() == 0) view->OnUpdate(sender, hint);
  }
}

void CMainDoc::SetWindowTitle(int section, int tree) {
  const AppState& app = App();
  const Tree& t = app.trees[tree & 1];
  // Sections below ndrives are drives, the last section (count - 1) and beyond is the node, and
  // the rest are remote: with 3 drives and a count of 6, section 5 is Node and section 4 is
  // Remote.
  SectionKind kind = section < app.ndrives    ? SectionKind::Local
                     : section >= t.count - 1 ? SectionKind::Node
                                              : SectionKind::Remote;
  // An out-of-range section gives an empty name but still sets a title.
  const std::string_view name = section >= 0 && section < MAX_TREE_SECTIONS
                                    ? t.sections[section].displayName.view()
                                    : std::string_view();
  title_ = WindowTitle(kind, name, app.transferType);
  frame_->setWindowTitle(title_);
}

void CMainDoc::SetTransferTypeTitle(int transferType) {
  title_ = TransferTypeTitle(transferType);
  frame_->setWindowTitle(title_);
}

void CMainDoc::SetBusy(bool on) {
  App().busy = on ? 1 : 0;
  frame_->setToolbarBusy(on);
}

void CMainDoc::SetDisconnectAvailable(bool available) {
  disconnectAvailable_ = available;
  frame_->setDisconnectAvailable(available);
}

void CMainDoc::sectionRemoving(int tree, int section) {
  // Runs before the section table changes and keeps the current section and the removed line count
  // for sectionRemoved.
  removingCurrent_ = App().trees[tree & 1].current;
  removedLines_ = trees_[tree & 1]->RemoveSectionLines(section);
}

void CMainDoc::sectionRemoved(int tree, int section, bool wasCurrent) {
  AppState& app = App();
  tree &= 1;
  trees_[tree]->SectionsMovedDown(section, removedLines_, wasCurrent, removingCurrent_);
  // Pending re-lists of both halves are dropped; a removed current section then requests one for
  // its own tree only.
  requests_.half[0].relist = false;
  requests_.half[1].relist = false;
  if (wasCurrent) {
    transfer_.clear();
    requests_.folderNameChanged = false;
    for (HalfRequests& h : requests_.half) {
      h.folderDeleted = false;
      h.downloadRequest = false;
      h.uploadRequest = false;
      h.rereadRemote = false;
    }
    requests_.half[tree].relist = true;
    // Stops the running operation when it is this tree's (see RemoveSection).
    const bool stop = tree == app.activeTree;
    const int active = app.activeTree;
    // abortRequested is set before the broadcast and set again after it, so a value a hook changes
    // during the re-list does not last.
    if (stop) app.abortRequested = 1;
    UpdateAllViews(nullptr, PairHint(tree));
    if (stop) app.abortRequested = 1;
    // The re-list made this tree active; the running operation is the other's.
    if (!stop) app.activeTree = active;
    if (Seams().prompts) Seams().prompts->setStatusText(" ");
  } else if (section < removingCurrent_) {
    requests_.half[tree].reselect = true;
    UpdateAllViews(nullptr, TreeHint(tree));
  }
  // Disconnect stays available only while either tree still holds a remote host.
  if (RemoteHostCount(0) <= 0 && RemoteHostCount(1) <= 0) SetDisconnectAvailable(false);
}

}  // namespace trelvo
