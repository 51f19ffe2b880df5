// Update hints and the one-shot requests that commands leave for the panes.
//
// A hint names the views an update concerns: 1 upper tree, 2 upper file
// list, 4 lower tree, 8 lower file list; sums combine them and 0 means every
// view. Requests are flags a command sets before it sends the update; the
// pane that handles one clears it.
#pragma once

#include <array>
#include <string>

namespace trelvo {

enum ViewHint : int {
  kHintAll = 0,
  kHintUpperTree = 1,
  kHintUpperList = 2,
  kHintLowerTree = 4,
  kHintLowerList = 8,
  kHintUpperPair = 3,
  kHintLowerPair = 12,
  kHintAllFour = 15,
};

constexpr int TreeHint(int tree) { return tree == 0 ? kHintUpperTree : kHintLowerTree; }
constexpr int ListHint(int tree) { return tree == 0 ? kHintUpperList : kHintLowerList; }
constexpr int PairHint(int tree) { return tree == 0 ? kHintUpperPair : kHintLowerPair; }
// Whether a view whose own hint bit is `viewBit` handles an update sent with `hint`.
constexpr bool HintConcerns(int hint, int viewBit) { return hint == 0 || (hint & viewBit) != 0; }

// Requests for one half (tree and its file list). The connect request of a
// tree is ConnectionManager().connectRequest[tree]
// (session/connection_manager.h), which the connection manager clears when
// it shows the Connect dialog.
struct HalfRequests {
  // Tree: a remote listing of this tree is running; its update is skipped.
  bool skipTreeUpdate = false;
  // Tree: select lastSelection again (after a drop transfer or a disconnect).
  bool reselect = false;
  // Tree: fold and unfold the current section again (after a removal).
  bool relist = false;
  // Tree: the current folder was deleted; go to the parent item (the server
  // is already there, so no CDUP is sent).
  bool folderDeleted = false;
  // File list: the other tree's navigation caused this update; no refill.
  bool skipRefill = false;
  // File list: run Selection changed instead of a refill (Download/Upload).
  bool downloadRequest = false;
  bool uploadRequest = false;
  // File list: list the remote folder again before refilling (View Options).
  bool rereadRemote = false;
};

struct ViewRequests {
  std::array<HalfRequests, 2> half{};
  // One for both trees, handled by the active tree: the current folder was
  // renamed to newFolderName.
  bool folderNameChanged = false;
  std::string newFolderName;
  // One for both trees: the lower-case display option of a tree changed.
  bool lowerCaseChanged = false;

  void clear() { *this = ViewRequests{}; }
};

}  // namespace trelvo
