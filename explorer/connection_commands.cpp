/*
 * Carries out the Connect and Disconnect commands and the three selection commands on the shared
 * program state from App(). Connect only leaves a request flag for the tree the user picks and
 * tells that tree's views to update. Disconnect builds one host list from both trees and shows it
 * with the current host preselected. It maps the chosen position back to a tree and section
 * through MapHostChoice, then removes that section while the document is marked busy.
 */
#include "explorer/connection_commands.h"

#include "model/message_texts.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "session/connection_manager.h"

namespace trelvo {

void ConnectCommand(CMainDoc& doc) {
  AppState& app = App();
  // A new command starts with no abort pending.
  app.abortRequested = 0;
  const int tree = ChooseConnectTree();
  // A negative tree means none was chosen, so nothing is requested.
  if (tree < 0) return;
  ConnectionManager().connectRequest[static_cast<std::size_t>(tree)] = 1;
  doc.UpdateAllViews(nullptr, TreeHint(tree));
}

std::vector<std::string> HostListNames() {
  const AppState& app = App();
  std::vector<std::string> names;
  for (int tree = 0; tree < 2; ++tree) {
    const Tree& t = app.trees[static_cast<std::size_t>(tree)];
    // Host sections run from ndrives, past the local drives, up to count-2; the last section,
    // count-1, is never listed. With ndrives 3 and count 6, sections 3 and 4 are listed.
    for (int s = app.ndrives; s <= t.count - 2; ++s)
      names.push_back(t.sections[static_cast<std::size_t>(s)].displayName.str());
  }
  return names;
}

HostChoice MapHostChoice(int item) {
  const AppState& app = App();
  const int upperHosts = RemoteHostCount(0);
  const int lowerHosts = RemoteHostCount(1);
  // With 2 upper hosts, 1 lower host and ndrives 3: item 1 gives {0, 4} and item 2 gives {1, 3}.
  // Items outside 0..2 give the default {-1, -1}.
  if (item < 0 || item >= upperHosts + lowerHosts) return {};
  if (item < upperHosts) return {0, app.ndrives + item};
  return {1, app.ndrives + item - upperHosts};
}

int HostListPreselect() {
  const AppState& app = App();
  // activeTree & 1 keeps the index at 0 or 1.
  const Tree& t = app.trees[static_cast<std::size_t>(app.activeTree & 1)];
  // When the current section is not a host, the first entry is preselected.
  if (!IsRemoteSection(app.activeTree & 1, t.current)) return 0;
  const std::string name = t.sections[static_cast<std::size_t>(t.current)].displayName.str();
  const std::vector<std::string> names = HostListNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return 0;
}

void DisconnectCommand(CMainDoc& doc) {
  AppState& app = App();
  app.abortRequested = 0;
  // With no host in either tree there is nothing to disconnect.
  if (RemoteHostCount(0) <= 0 && RemoteHostCount(1) <= 0) {
    if (Seams().prompts)
      Seams().prompts->messageBox(texts::kConnectFirst, kAppTitle, Icon::None, Buttons::Ok);
    return;
  }
  if (!doc.prompts()) return;
  std::optional<int> chosen = doc.prompts()->disconnectDialog(HostListNames(), HostListPreselect());
  if (!chosen) return;
  const HostChoice choice = MapHostChoice(*chosen);
  // A position outside the host list stops here without removing anything.
  if (choice.section < 0) {
    if (Seams().prompts)
      Seams().prompts->messageBox("Internal Error (Disconnecting), Please contact Kalvenor Corp.",
                                  kAppTitle, Icon::None, Buttons::Ok);
    return;
  }
  // RemoveSection runs with the document marked busy, and busy is cleared once it returns.
  doc.SetBusy(true);
  RemoveSection(choice.tree, choice.section);
  doc.SetBusy(false);
}

void RebuildRemoteSection(CMainDoc& doc, int tree, int section) {
  doc.tree(tree).RebuildRemoteSection(section);
}

namespace {

// The list Select All and Invert Selection work on.
FileListPane& SelectionTarget(CMainDoc& doc) {
  if (doc.list(0).rows().selectedCount() > 0) return doc.list(0);
  if (doc.list(1).rows().selectedCount() > 0) return doc.list(1);
  return doc.list(App().activeTree);
}

}  // namespace

void SelectAllCommand(CMainDoc& doc) { SelectionTarget(doc).SelectAllRows(); }

void DeselectAllCommand(CMainDoc& doc) { doc.list(App().activeTree).DeselectAllRows(); }

void InvertSelectionCommand(CMainDoc& doc) { SelectionTarget(doc).InvertRows(); }

}  // namespace trelvo
