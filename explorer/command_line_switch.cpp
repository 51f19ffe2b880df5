/*
 * Switches the program between the explorer and the command-line window: on entry it saves what
 * the command line changes, and on leaving it puts it back. Toggle calls enter or leave according
 * to active_. enter saves the toolbar, the beep and the viewer path, then chooseSection records
 * both trees' current sections through saveSection before it picks a working host. leave asks
 * first when the working section is connected, then restores the frame and settles the working
 * section by closing its session, removing it or rebuilding it. Last, restoredSection finds each
 * tree's saved section again, since hosts may have gone meanwhile.
 */
#include "explorer/command_line_switch.h"

#include <algorithm>

#include "profile/app_settings.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/sections.h"
#include "explorer/connection_commands.h"
#include "explorer/file_viewer.h"
#include "explorer/main_doc.h"

namespace trelvo {

namespace {

// Only bit 0 of tree is used, so any value picks tree 0 or 1; section must be a valid index in
// that tree.
TreeSection& SectionAt(int tree, int section) {
  return App()
      .trees[static_cast<std::size_t>(tree & 1)]
      .sections[static_cast<std::size_t>(section)];
}

}  // namespace

std::string CommandLineWindowTitle() {
  return std::string(kAppTitle) + " - [" + std::string(kCommandLineTitle) + "]";
}

int CliConnectPreselect(const std::vector<std::string>& names) {
  // By position when it is a host: another host may have the same name.
  const AppState& app = App();
  const int tree = app.activeTree & 1;
  const int section = app.trees[static_cast<std::size_t>(tree)].current;
  if (IsRemoteSection(tree, section)) {
    // Hosts are counted upper tree first, from section ndrives on: with ndrives 3 and two upper
    // hosts, lower-tree section 4 gives entry 2 + 4 - 3 = 3.
    const int item = (tree == 1 ? RemoteHostCount(0) : 0) + section - app.ndrives;
    if (item < static_cast<int>(names.size())) return item;
  }
  // When the section is not a host, or its position lies past the list, the first entry equal to
  // the current display name is taken, else entry 0.
  const std::string_view current = CurrentSection().displayName.view();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == current) return static_cast<int>(i);
  return 0;
}

void CommandLineSwitch::Toggle() {
  if (active_) {
    leave();
  } else {
    enter();
  }
}

void CommandLineSwitch::enter() {
  AppState& app = App();
  app.abortRequested = 0;
  toolbarWasVisible_ = frame_.toolbarVisible();
  // busy stays 1 for the whole switch and is cleared only at its end; the viewer path is kept so
  // leave can give it back, and the beep stays off until leave restores savedBeep_.
  app.busy = 1;
  viewerPath_.clear();
  FileViewer* viewer = Seams().viewer;
  if (Settings().viewerShown && viewer) {
    viewerPath_ = viewer->viewerPath();
    viewer->setViewerPath("");
  }
  savedBeep_ = frame_.warningBeep();
  frame_.setWarningBeep(false);

  frame_.showCommandLine(toolbarWasVisible_);
  if (Seams().prompts) Seams().prompts->setStatusText(kCommandLineTitle);
  doc_.frame().setWindowTitle(CommandLineWindowTitle());

  chooseSection();
  // Saved only after chooseSection, so this is the new working section's name, which leave gives
  // back when that section is not a host.
  savedName_ = CurrentSection().displayName;
  workingWasHost_ = IsRemoteSection(
      app.activeTree & 1, app.trees[static_cast<std::size_t>(app.activeTree & 1)].current);
  app.busy = 0;
  active_ = true;
}

void CommandLineSwitch::chooseSection() {
  AppState& app = App();
  savedActive_ = app.activeTree;
  savedCurrent_ = {saveSection(0), saveSection(1)};
  const int upperHosts = RemoteHostCount(0);
  const int hosts = upperHosts + RemoteHostCount(1);
  // No host in either tree: the active tree's section at index ndrives, the first after the
  // drives, becomes the working one.
  if (hosts == 0) {
    app.trees[static_cast<std::size_t>(app.activeTree & 1)].current = app.ndrives;
    return;
  }
  // Exactly one host: its tree becomes active and its first section after the drives, the host,
  // becomes current.
  if (hosts == 1) {
    const int tree = upperHosts == 1 ? 0 : 1;
    app.activeTree = tree;
    app.trees[static_cast<std::size_t>(tree)].current = app.ndrives;
    doc_.SetWindowTitle(app.ndrives, tree);
    return;
  }
  const std::vector<std::string> names = HostListNames();
  const std::optional<int> chosen = frame_.cliConnectDialog(names, CliConnectPreselect(names));
  // On Cancel, or on a choice that maps to no tree, the current sections stay as they are; they
  // are saved already, so leave restores them either way.
  if (!chosen) return;
  const HostChoice host = MapHostChoice(*chosen);
  if (host.tree < 0) return;
  app.trees[static_cast<std::size_t>(host.tree)].current = host.section;
  app.activeTree = host.tree;
  doc_.SetWindowTitle(host.section, host.tree);
}

CommandLineSwitch::SavedSection CommandLineSwitch::saveSection(int tree) const {
  const Tree& t = App().trees[static_cast<std::size_t>(tree)];
  SavedSection saved;
  saved.index = t.current;
  // Any index at or past count - 1 counts as the node, and restoredSection finds it again at the
  // tree's new last index.
  saved.node = t.current >= t.count - 1;
  if (IsRemoteSection(tree, t.current))
    saved.handle = t.sections[static_cast<std::size_t>(t.current)].sessionHandle;
  return saved;
}

int CommandLineSwitch::restoredSection(int tree, const SavedSection& saved) const {
  const AppState& app = App();
  const Tree& t = app.trees[static_cast<std::size_t>(tree)];
  if (saved.node) return t.count - 1;
  if (saved.index < app.ndrives) return saved.index;
  // A host is found again by its session handle among sections ndrives to count - 2, because
  // removals shift the later sections down.
  if (IsValidHandle(saved.handle))
    for (int s = app.ndrives; s <= t.count - 2; ++s)
      if (t.sections[static_cast<std::size_t>(s)].sessionHandle == saved.handle) return s;
  // The host went (or the command line opened another session in it): the
  // section the removal or the rebuild made current.
  return std::min(t.current, t.count - 1);
}

void CommandLineSwitch::closeSessionOf(TreeSection& section) {
  // A session that the server dropped is closed too: the handle must not
  // stay behind in a section that is not a host's.
  CloseSectionSession(section, SessionEnd::kStopWorkFirst);
}

void CommandLineSwitch::leave() {
  AppState& app = App();
  const int tree = app.activeTree & 1;
  Tree& t = app.trees[static_cast<std::size_t>(tree)];
  const int k = t.current;
  // Answering No keeps the command line in front with nothing restored; without prompts the switch
  // goes ahead without asking.
  if (SectionAt(tree, k).connected && Seams().prompts &&
      Seams().prompts->messageBox(kExitCommandLineQuestion, kAppTitle, Icon::Question,
                                  Buttons::YesNo) == Answer::No)
    return;

  frame_.setWarningBeep(savedBeep_);
  app.busy = 1;
  frame_.showExplorer(Settings().statusBarShown, toolbarWasVisible_);
  if (Settings().viewerShown && Seams().viewer) Seams().viewer->setViewerPath(viewerPath_);

  if (!IsRemoteSection(tree, k)) {
    TreeSection& s = SectionAt(tree, k);
    closeSessionOf(s);
    if (!workingWasHost_) s.displayName = savedName_.view();
  } else if (!SectionAt(tree, k).connected) {
    RemoveSection(tree, k);
  } else {
    // A connection found gone while the section is read again takes the
    // section out too.
    RebuildRemoteSection(doc_, tree, k);
  }

  // The sections are restored only after the working section was removed or rebuilt, so
  // restoredSection sees each tree's final count.
  app.activeTree = savedActive_;
  for (int i = 0; i < 2; ++i)
    app.trees[static_cast<std::size_t>(i)].current =
        restoredSection(i, savedCurrent_[static_cast<std::size_t>(i)]);
  const Tree& active = app.trees[static_cast<std::size_t>(savedActive_ & 1)];
  doc_.SetWindowTitle(active.current, savedActive_);
  app.busy = 0;
  active_ = false;
}

}  // namespace trelvo
