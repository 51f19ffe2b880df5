/*
 * Clears a folder listing and builds the process-wide state with its tree section tables.
 */
#include "model/program_state.h"

namespace trelvo {

void TreeListing::clear() {
  folderNames.clear();
  folderLinks.clear();
  fileNames.clear();
  fileSizes.clear();
  fileDates.clear();
  fileAttributes.clear();
  pendingFolders.clear();
}

AppState& App() {
  static AppState state;
  return state;
}

void ResetAppState(int ndrives) {
  AppState& app = App();
  app = AppState{};
  if (ndrives < 0) ndrives = 0;
  // The last index must stay free for the "Remote Connections" entry.
  if (ndrives > MAX_TREE_SECTIONS - 1) ndrives = MAX_TREE_SECTIONS - 1;
  app.ndrives = ndrives;
  for (Tree& tree : app.trees) {
    // Example: 3 drives give count 4, with sections 0 to 2 for the drives and section 3 for the
    // connections entry.
    tree.count = ndrives + 1;
    tree.sections[ndrives].displayName = "Remote Connections";
  }
}

}  // namespace trelvo
