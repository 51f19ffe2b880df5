#include "model/sections.h"

#include <unistd.h>

#include <string>
#include <utility>

#include "model/prompts.h"
#include "model/seams.h"

namespace trelvo {

namespace {

constexpr std::string_view kTreeFull[2] = {
    "Too Many Connections in Upper Tree, Unable to connect",
    "Too Many Connections in Lower Tree, Unable to connect",
};

void ShowStop(std::string_view text) {
  if (Seams().prompts) Seams().prompts->messageBox(text, kAppTitle, Icon::Stop, Buttons::Ok);
}

bool ValidTree(int tree) { return tree == 0 || tree == 1; }

// Makes the last local drive whose folder can be entered the current section.
// Without one the current index stays where it is.
void SelectEnterableDrive(Tree& t) {
  for (int d = App().ndrives - 1; d >= 0; --d) {
    std::string folder = t.sections[d].currentFolder.str();
    if (t.depth[d] > 1 && folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!folder.empty() && ::chdir(folder.c_str()) == 0) {
      t.current = d;
      return;
    }
  }
}

}  // namespace

SectionRef FindSectionByHandle(FtpHandle handle) {
  if (!IsValidHandle(handle)) return {};
  const AppState& app = App();
  for (int tree = 0; tree < 2; ++tree) {
    const Tree& t = app.trees[tree];
    int first = app.ndrives > 0 ? app.ndrives - 1 : 0;
    for (int s = first; s < t.count && s < MAX_TREE_SECTIONS; ++s)
      if (t.sections[s].sessionHandle == handle) return {tree, s};
  }
  return {};
}

TreeSection& CurrentSection() {
  Tree& t = App().trees[App().activeTree];
  return t.sections[t.current];
}

CurrentSessionInfo CurrentSession() {
  const TreeSection& s = CurrentSection();
  return {s.sessionHandle, s.hostType, s.displayName.view()};
}

bool IsRemoteSection(int tree, int section) {
  if (!ValidTree(tree)) return false;
  return section >= App().ndrives && section <= App().trees[tree].count - 2;
}

int RemoteHostCount(int tree) {
  if (!ValidTree(tree)) return 0;
  return App().trees[tree].count - App().ndrives - 1;
}

int ChooseConnectTree() {
  const AppState& app = App();
  bool upperFull = app.trees[0].count >= MAX_TREE_SECTIONS;
  bool lowerFull = app.trees[1].count >= MAX_TREE_SECTIONS;
  if (upperFull && lowerFull) {
    ShowStop("Too Many Connections, Unable to connect");
    return -1;
  }
  return app.activeTree == 0 && !upperFull ? 0 : 1;
}

int BeginRemoteSection(int tree) {
  if (!ValidTree(tree)) return -1;
  Tree& t = App().trees[tree];
  if (t.count >= MAX_TREE_SECTIONS) {
    ShowStop(kTreeFull[tree]);
    return -1;
  }
  int index = t.count - 1;
  t.sections[index + 1] = t.sections[index];
  t.depth[index + 1] = t.depth[index];
  t.sections[index] = TreeSection{};
  t.depth[index] = 0;
  t.previous = t.current;
  t.current = index;
  return index;
}

void CommitRemoteSection(int tree) {
  if (!ValidTree(tree)) return;
  Tree& t = App().trees[tree];
  if (t.count < MAX_TREE_SECTIONS) ++t.count;
}

void AbandonRemoteSection(int tree) {
  if (!ValidTree(tree)) return;
  Tree& t = App().trees[tree];
  int index = t.count - 1;
  if (index + 1 >= MAX_TREE_SECTIONS) return;
  t.sections[index] = t.sections[index + 1];
  t.depth[index] = t.depth[index + 1];
  t.sections[index + 1] = TreeSection{};
  t.depth[index + 1] = 0;
  t.current = t.previous;
}

void CloseSectionSession(TreeSection& s, SessionEnd end) {
  FtpEngine* engine = Seams().engine;
  if (end == SessionEnd::kStopWorkFirst && s.connected && engine) {
    if (s.captureOn) {
      if (engine->ftp_capture(s.sessionHandle, 0, nullptr, 0) != 0 && Seams().prompts)
        Seams().prompts->messageBox("Unable to turn Capture Off", kAppTitle, Icon::Stop,
                                    Buttons::Ok);
      s.captureOn = 0;
    }
    engine->ftp_abort(s.sessionHandle);
  }
  s.connected = 0;
  if (engine && IsValidHandle(s.sessionHandle)) engine->ftp_close(s.sessionHandle);
  s.sessionHandle = 0;
}

void RemoveSection(int tree, int section) {
  if (!IsRemoteSection(tree, section)) return;
  AppState& app = App();
  Tree& t = app.trees[tree];
  ScopedBusy busy;

  // Callers that saw the connection drop clear the flag before they get
  // here; the engine still holds that session and is told to free it.
  CloseSectionSession(t.sections[section], SessionEnd::kStopWorkFirst);

  if (SectionObserver* observer = Seams().sectionObserver) observer->sectionRemoving(tree, section);

  // While a connection is being made into the tree, the "Remote Connections"
  // entry is held after the last section (index count); it moves down too.
  const int last = t.count < MAX_TREE_SECTIONS ? t.count : MAX_TREE_SECTIONS - 1;
  for (int i = section; i < last; ++i) {
    t.sections[i] = std::move(t.sections[i + 1]);
    t.depth[i] = t.depth[i + 1];
  }
  t.sections[last] = TreeSection{};
  t.depth[last] = 0;
  --t.count;

  bool wasCurrent = t.current == section;
  if (wasCurrent) {
    SelectEnterableDrive(t);
    if (t.current >= t.count) t.current = t.count - 1;
    t.listing.clear();
    // Only an operation of the active tree can be working on this host; a
    // listing or transfer of the other tree runs on.
    if (tree == app.activeTree) app.abortRequested = 1;
  } else if (t.current > section) {
    --t.current;
  }
  if (t.previous > section)
    --t.previous;
  else if (t.previous == section)
    t.previous = t.current;

  if (SectionObserver* observer = Seams().sectionObserver)
    observer->sectionRemoved(tree, section, wasCurrent);
}

}  // namespace trelvo
