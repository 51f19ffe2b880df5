/*
 * Carries out a transfer order when the source list's selection changes, and lets the Download and
 * Upload commands leave such orders. DispatchTransfer checks that both ends are still connected,
 * rebuilds the selection, gathers the order and the panes into a TransferJob and runs the one loop
 * ChooseTransferLoop picks from whether each end is a local drive. The commands only validate the
 * selection, ask for a target and leave the order in the document's TransferRequest with the
 * source half's request flag set. DocumentPanes gives the loops deselect, redraw and queue access
 * to the document's lists.
 */
#include "transfer/dispatch.h"

#include <string>

#include "explorer/connection_commands.h"
#include "explorer/drop.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "model/message_texts.h"
#include "model/program_state.h"
#include "model/seams.h"
#include "model/sections.h"
#include "transfer/file_transfer.h"
#include "transfer/progress.h"
#include "transfer/transfer_loops.h"
#include "transfer/transfer_state.h"
#include "transfer/transfer_texts.h"

namespace trelvo {

namespace {

// A section below ndrives is a local drive; CommandSource treats every other as remote.
bool IsDrive(int section) { return section >= 0 && section < App().ndrives; }

// A section that is gone: its file names go and the source list refills.
void ReportClosed(const TreeSection& sec, Tree& tree, FileListPane& source) {
  Message(std::string(texts::kConnectionClosed), Icon::Stop, Buttons::Ok, sec.displayName.view());
  tree.listing.fileNames.clear();
  tree.listing.fileSizes.clear();
  tree.listing.fileDates.clear();
  tree.listing.fileAttributes.clear();
  source.Refill();
}

// The source section is the source tree's current one; treeDrop and targetIsList tell whether
// either tree or either list took the drop, and the panes' first items and selections are read as
// they stand before the loop.
TransferJob MakeJob(CMainDoc& doc, const TransferRequest& request, int sourceTree, int targetTree,
                    int targetSection) {
  const AppState& app = App();
  TransferJob job;
  job.sourceTree = sourceTree;
  job.sourceSection = app.trees[sourceTree].current;
  job.targetTree = targetTree;
  job.targetSection = targetSection;
  job.treeDrop = request.targetUpperTree || request.targetLowerTree;
  job.targetIsList = request.targetUpperList || request.targetLowerList;
  job.dropLine = request.dropLine;
  job.folderNameAtDrop = request.folderNameAtDrop;
  const TreePane& target = doc.tree(targetTree);
  job.firstItem = target.firstItem(targetSection);
  job.lastSelection = target.lastSelection();
  job.lastSectionFirstItem = target.firstItem(app.trees[targetTree].count - 1);
  job.sourceLastSelection = doc.tree(sourceTree).lastSelection();
  const TransferSelection& sel = doc.selection(sourceTree);
  job.names = sel.names;
  job.sizes = sel.sizes;
  job.items = sel.items;
  return job;
}

bool HasSelectionOrMarks(const FileRows& rows) {
  for (int r = 0; r < rows.count(); ++r)
    if (rows.at(r).selected || rows.at(r).mark != 0) return true;
  return false;
}

}  // namespace

void DocumentPanes::deselectItem(int tree, int item) {
  FileRows& rows = doc_.list(tree).rows();
  if (!rows.valid(item)) return;
  rows.setSelected(item, false);
  rows.setMark(item, 0);
}

void DocumentPanes::redrawFileList(int tree) { doc_.list(tree).Refill(); }

// queuesFiles needs both callbacks set and takes to accept the job; queueFiles needs only queue.
bool DocumentPanes::queuesFiles(const TransferJob& job) const {
  return queue_.takes && queue_.queue && queue_.takes(job);
}

void DocumentPanes::queueFiles(const TransferJob& job, const FolderCopyPlan& plan) {
  if (queue_.queue) queue_.queue(job, plan);
}

void DispatchTransfer(CMainDoc& doc, FileListPane& source) {
  AppState& app = App();
  // A transfer already running makes this a no-op; the order is not cleared.
  if (app.busy) return;
  app.abortRequested = 0;
  doc.SetBusy(true);
  const int sourceTree = source.tree();
  app.activeTree = sourceTree;
  TransferRequest& request = doc.transferRequest();
  // Every exit below goes through finish, so the order, the gauge and the busy flag are never left
  // set.
  auto finish = [&] {
    request.clear();
    ResetGauge();
    doc.SetBusy(false);
  };

  source.UnmarkReclicked(request.dropped);
  Tree& srcTree = app.trees[sourceTree];
  const TreeSection& src = srcTree.sections[srcTree.current];
  // A closed source ends the order before the selection is rebuilt; the message names the section
  // and its listing is emptied.
  if (IsRemoteSection(sourceTree, srcTree.current) && !src.connected) {
    request.clear();
    ReportClosed(src, srcTree, source);
    finish();
    return;
  }
  if (!source.RebuildSelection()) {
    finish();
    return;
  }
  source.ShowStatistics();

  // An order from the other tree, one with no target, or a drop back onto the source list is only
  // cleared.
  const bool ours =
      request.sourceTree() == sourceTree && request.hasTarget() && !request.targetIsSourceList();
  if (!ours) {
    finish();
    return;
  }
  const int targetTree = request.targetTree();
  // A drop on a list aims at the folder that list shows.
  const int targetSection = request.targetUpperList   ? app.trees[0].current
                            : request.targetLowerList ? app.trees[1].current
                                                      : TargetSectionFor(doc, request);
  // A drop on the lower list aims at tree 1's current section; only a drop on a tree asks
  // TargetSectionFor.
  request.targetSection = targetSection;
  Tree& tgtTree = app.trees[targetTree];
  const TreeSection& tgt = tgtTree.sections[targetSection];
  // The target's closed message still empties the target tree's listing and refills the source
  // list.
  if (IsRemoteSection(targetTree, targetSection) && !tgt.connected) {
    request.clear();
    ReportClosed(tgt, tgtTree, source);
    finish();
    return;
  }

  BlankTransferPanes();
  // A loop refused before it starts leaves no counters of an older one behind.
  ResetTransferState();
  const TransferJob job = MakeJob(doc, request, sourceTree, targetTree, targetSection);
  switch (ChooseTransferLoop(IsDrive(job.sourceSection), IsDrive(targetSection))) {
    case TransferLoop::CopyLocal:
      CopyLocalSelection(job);
      break;
    case TransferLoop::Upload:
      UploadSelection(job);
      break;
    case TransferLoop::Download:
      DownloadSelection(job);
      break;
    case TransferLoop::CopyBetweenHosts:
      CopyBetweenHosts(job);
      break;
  }
  // abortRequested was zeroed at the start, so only an abort during this transfer reaches the
  // outcome.
  ShowTransferOutcome(app.abortRequested != 0);
  source.DropUnmarkedFromSelection();

  // The trees select their current folders again and re-read them.
  doc.requests().half[0].reselect = true;
  doc.requests().half[1].reselect = true;
  doc.UpdateAllViews(&source, kHintAll);
  request.clear();
  ResetGauge();
  // The other tree's list gets a second full update when rows there are still selected or marked.
  if (HasSelectionOrMarks(doc.list(sourceTree ^ 1).rows())) doc.UpdateAllViews(&source, kHintAll);
  finish();
}

void InstallTransferDispatch(CMainDoc& doc) {
  doc.setDispatcher([&doc](FileListPane& source) { DispatchTransfer(doc, source); });
}

void RemoveTransferDispatch(CMainDoc& doc) { doc.setDispatcher(nullptr); }

namespace {

// The checks both commands share; the source list's tree, or -1 after a message.
int CommandSource(CMainDoc& doc, bool download) {
  AppState& app = App();
  app.abortRequested = 0;
  // With no remote host in either tree neither command has anything to do.
  if (RemoteHostCount(0) + RemoteHostCount(1) == 0) {
    Message(std::string(texts::kConnectFirst), Icon::None);
    return -1;
  }
  // Both lists may hold selections, but each must lie on the right side; with both selected, tree
  // 0 is the source.
  const bool selected[2] = {doc.list(0).rows().selectedCount() > 0,
                            doc.list(1).rows().selectedCount() > 0};
  if (!selected[0] && !selected[1]) {
    Message("No files selected, please select a file and retry", Icon::None);
    return -1;
  }
  for (int t = 0; t < 2; ++t) {
    if (!selected[t]) continue;
    const bool drive = IsDrive(app.trees[t].current);
    if (download && drive) {
      Message("Please select file(s) on a remote host before executing this command", Icon::None);
      return -1;
    }
    if (!download && !drive) {
      Message("Please select file(s) on a local drive before executing this command", Icon::None);
      return -1;
    }
  }
  return selected[0] ? 0 : 1;
}

// Writes the order as a drop on the target tree at the section's first item; the host checked is
// the source's current section for a download and the chosen section for an upload.
void LeaveOrder(CMainDoc& doc, int sourceTree, int targetTree, int targetSection, bool download) {
  AppState& app = App();
  TransferRequest& request = doc.transferRequest();
  request.clear();
  request.sourceUpper = sourceTree == 0;
  request.sourceLower = sourceTree == 1;
  request.targetUpperTree = targetTree == 0;
  request.targetLowerTree = targetTree == 1;
  request.targetSection = targetSection;
  request.dropLine = doc.tree(targetTree).firstItem(targetSection);
  // A host that is gone gets no order.
  const int hostTree = download ? sourceTree : targetTree;
  const int hostSection = download ? app.trees[sourceTree].current : targetSection;
  const TreeSection& host = app.trees[hostTree].sections[hostSection];
  if (IsRemoteSection(hostTree, hostSection) && !host.connected) {
    Message(std::string(texts::kConnectionClosed) + host.displayName.str(), Icon::Stop);
    request.clear();
    return;
  }
  // Nothing is transferred here: only the source half's flag is set and that list updated.
  HalfRequests& half = doc.requests().half[static_cast<std::size_t>(sourceTree)];
  (download ? half.downloadRequest : half.uploadRequest) = true;
  doc.UpdateAllViews(nullptr, ListHint(sourceTree));
}

}  // namespace

void DownloadCommand(CMainDoc& doc) {
  const int sourceTree = CommandSource(doc, true);
  if (sourceTree < 0) return;
  AppState& app = App();
  ChoiceDialogData data;
  const TreeSection& active = app.trees[app.activeTree].sections[app.trees[app.activeTree].current];
  // data.selected moves off 0 once, to the first drive numbered 1 or more whose folder equals the
  // active section's; a match on drive 0 leaves it at 0.
  for (int d = 0; d < app.ndrives; ++d) {
    data.items.push_back(app.trees[0].sections[d].currentFolder.str());
    if (data.items.back() == active.currentFolder.view() && data.selected == 0) data.selected = d;
  }
  data.openList = data.items.size() >= 2;
  const auto chosen = Seams().transferDialogs->getDialog(data);
  // Cancel or an index outside the drives ends the command; the download's target is the chosen
  // drive in the source tree itself.
  if (!chosen || *chosen < 0 || *chosen >= app.ndrives) return;
  LeaveOrder(doc, sourceTree, sourceTree, *chosen, true);
}

void UploadCommand(CMainDoc& doc) {
  const int sourceTree = CommandSource(doc, false);
  if (sourceTree < 0) return;
  ChoiceDialogData data;
  data.items = HostListNames();
  data.selected = HostListPreselect();
  data.openList = data.items.size() >= 2;
  const auto chosen = Seams().transferDialogs->putDialog(data);
  if (!chosen) return;
  const HostChoice host = MapHostChoice(*chosen);
  // A negative tree or section from MapHostChoice means no host, and the command ends.
  if (host.tree < 0 || host.section < 0) return;
  LeaveOrder(doc, sourceTree, host.tree, host.section, false);
}

}  // namespace trelvo
