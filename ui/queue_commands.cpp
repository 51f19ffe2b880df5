/*
 * Turns a tree's current folder into a queued folder copy. It reads the source and target folders
 * from the tree sections and names the new target folder after the source's last name. It refuses
 * a copy into the source itself, then hands both ends to QueueController::copyFolder.
 * QueueFolderCommand first checks that the active section fits the direction, then asks for the
 * target with the get or put dialog before calling CopyFolderLine.
 */
#include "ui/queue_commands.h"

#include "explorer/connection_commands.h"
#include "model/host_types.h"
#include "model/program_state.h"
#include "model/seams.h"
#include "model/sections.h"
#include "transfer/file_transfer.h"
#include "transfer/transfer_prompts.h"
#include "ui/queue_controller.h"

namespace trelvo::ui {

namespace {

// Sections below App().ndrives are local drives; EndOf treats every other section as a remote
// host.
bool IsDrive(int section) { return section >= 0 && section < App().ndrives; }

FolderEnd EndOf(int tree, int section, std::string folder) {
  const TreeSection& s = App().trees[tree].sections[section];
  if (IsDrive(section)) return FolderEnd::Local(std::move(folder));
  return FolderEnd::Remote(std::move(folder), s.hostType, s.separator);
}

// A local folder is kept with a trailing "/"; the walk takes it without.
std::string Trimmed(std::string folder, char separator) {
  while (folder.size() > 1 && folder.back() == separator) folder.pop_back();
  return folder;
}

// Both ends on this machine, or on the same server.
bool SameMachine(const FolderLine& a, const FolderLine& b) {
  // Two drives count as one machine, and a drive and a server never do. Two servers match by
  // display name only.
  if (IsDrive(a.section) || IsDrive(b.section)) return IsDrive(a.section) && IsDrive(b.section);
  return App().trees[a.tree].sections[a.section].displayName.view() ==
         App().trees[b.tree].sections[b.section].displayName.view();
}

// `path` is `folder` or lies below it.
bool Inside(const std::string& path, const std::string& folder, char separator) {
  // A prefix match alone is not enough: with folder "/a/b", the path "/a/bc" shares the prefix but
  // fails the separator test, while "/a/b/c" and "/a/b" pass.
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder.back() == separator ||
         path[folder.size()] == separator;
}

}  // namespace

std::string LastFolderName(const std::string& folder, bool vms) {
  if (vms) {
    const auto close = folder.rfind(']');
    if (close == std::string::npos) return {};
    // For "DISK:[A.B]" the last "[" or "." before "]" is the dot, so the name is "B". A name of
    // "000000" gives an empty result, the same as a root.
    const auto start = folder.find_last_of("[.", close);
    if (start == std::string::npos) return {};
    const std::string name = folder.substr(start + 1, close - start - 1);
    return name == "000000" ? std::string() : name;
  }
  // The root "/" stays "/" after trimming, so slash is 0 and the result is empty. "/a/b/" gives
  // "b".
  std::string trimmed = Trimmed(folder, '/');
  const auto slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

int CopyFolderLine(QueueController& queue, const FolderLine& source, int targetTree,
                   int targetSection) {
  const TreeSection& src = App().trees[source.tree].sections[source.section];
  const TreeSection& tgt = App().trees[targetTree].sections[targetSection];
  const bool sourceVms = !IsDrive(source.section) && IsVmsHostType(src.hostType);
  const FolderEnd sourceEnd =
      EndOf(source.tree, source.section, Trimmed(src.currentFolder.str(), src.separator));
  const FolderEnd targetFolder =
      EndOf(targetTree, targetSection, Trimmed(tgt.currentFolder.str(), tgt.separator));
  const std::string name = LastFolderName(sourceEnd.folder, sourceVms);
  FolderEnd targetEnd = targetFolder;
  // An empty name, from a root source, copies straight into the target's current folder instead of
  // into a new subfolder.
  if (!name.empty()) targetEnd.folder = JoinFolderPath(targetFolder, targetFolder.folder, name);
  // The test uses the source's separator: copying "/a" onto "/a/x" on the same machine makes the
  // target "/a/x/a", which lies inside the source, so it is refused.
  if (SameMachine(source, {targetTree, targetSection}) &&
      Inside(targetEnd.folder, sourceEnd.folder, src.separator)) {
    Message("A folder cannot be copied into itself", Icon::Stop);
    return -1;
  }
  return queue.copyFolder({source.tree, source.section, sourceEnd},
                          {targetTree, targetSection, targetEnd});
}

bool QueueFolderCommand(QueueController& queue, bool download) {
  const AppState& app = App();
  const int tree = app.activeTree;
  const int section = app.trees[tree].current;
  const bool remote = IsRemoteSection(tree, section);
  // Download needs an active remote section that is connected; Upload needs an active local drive.
  if (download != remote || (remote && !app.trees[tree].sections[section].connected)) {
    Message(download ? "Please select file(s) on a remote host before executing this command"
                     : "Please select file(s) on a local drive before executing this command",
            Icon::None);
    return false;
  }
  ChoiceDialogData data;
  std::optional<int> chosen;
  int targetTree = 0, targetSection = -1;
  if (download) {
    for (int d = 0; d < app.ndrives; ++d)
      data.items.push_back(app.trees[0].sections[d].currentFolder.str());
    data.openList = data.items.size() >= 2;
    chosen = Seams().transferDialogs->getDialog(data);
    if (!chosen || *chosen < 0 || *chosen >= app.ndrives) return false;
    targetSection = *chosen;
  } else {
    data.items = HostListNames();
    data.selected = HostListPreselect();
    data.openList = data.items.size() >= 2;
    chosen = Seams().transferDialogs->putDialog(data);
    if (!chosen) return false;
    const HostChoice host = MapHostChoice(*chosen);
    // A host choice that maps to no tree or section ends the command without queuing anything.
    if (host.tree < 0 || host.section < 0) return false;
    targetTree = host.tree;
    targetSection = host.section;
  }
  return CopyFolderLine(queue, {tree, section}, targetTree, targetSection) >= 0;
}

}  // namespace trelvo::ui
