#include <string>

#include "app/host_types.h"
#include "app/sections.h"
#include "listing/listing_store.h"

namespace trelvo {

namespace {

// Starts a listing run: the store takes lines from now on.
void BeginListing(int hostType) {
  ListingControl& control = App().listing;
  App().abortRequested = 0;
  control.listingActive = 1;
  control.vmsInRequestedFolder = 0;
  control.currentHostType = hostType;
}

}  // namespace

int ListCurrentFolder() {
  AppState& app = App();
  const int treeIndex = app.activeTree & 1;
  Tree& tree = app.trees[treeIndex];
  TreeSection& listed = tree.sections[tree.current];
  const FtpHandle handle = listed.sessionHandle;
  const std::string hostName = listed.displayName.str();
  const int hostType = listed.hostType;

  tree.listing.clear();
  app.listing.tree = treeIndex;
  app.listing.captureMode = 0;
  BeginListing(hostType);
  bool raisedBusy = !app.busy;
  if (raisedBusy) app.busy = 1;

  int result;
  {
    FolderBatch batch(treeIndex);
    result = app.engine->ftp_list(handle, hostType == HOST_UNIX ? "." : nullptr, 0, ListLine,
                                  nullptr);
  }

  if (raisedBusy) app.busy = 0;
  app.prompts->pumpMessages();

  // An earlier host taken out meanwhile moves this section (and the current
  // index with it) down by one; a section that was taken out itself is no
  // longer current and counts as not connected.
  const int sectionIndex = tree.current;
  TreeSection& section = tree.sections[sectionIndex];
  bool stillThere = sectionIndex < tree.count && section.sessionHandle == handle;
  if (!stillThere || !section.connected) result = 3;

  if (IsConnectionLost(result)) {
    if (stillThere && section.connected) {
      section.connected = 0;
      app.prompts->messageBox("Connection was closed by host, please connect again : " + hostName,
                              kAppTitle, Icon::Stop, Buttons::Ok);
      RemoveSection(treeIndex, sectionIndex);
    }
  } else if (result != 0 && tree.listing.folderNames.empty() && tree.listing.fileNames.empty()) {
    app.prompts->messageBox("Unable to complete operation, please retry  : " + hostName, hostName,
                            Icon::Stop, Buttons::Ok);
    if (tree.current >= app.ndrives) {
      tree.listing.clear();
      app.prompts->updateAllViews(0);
    }
  } else {
    result = 0;
  }
  app.listing.listingActive = 0;
  return result;
}

EntryLookup LookUpEntry(FtpHandle handle, int hostType, const char* path,
                        const char* soughtName) {
  AppState& app = App();
  ListingControl& control = app.listing;
  control.captured = CapturedEntry{" ", " ", " ", 0};
  if (soughtName) {
    control.captureMode = 2;
    control.soughtName = soughtName;
  } else {
    control.captureMode = 1;
  }
  BeginListing(hostType);

  EntryLookup lookup;
  lookup.result = app.engine->ftp_list(handle, path, 0, ListLine, nullptr);
  lookup.found = soughtName ? control.captureMode == 3 : control.captured.name != " ";
  control.listingActive = 0;
  control.captureMode = 0;
  lookup.entry = control.captured;
  return lookup;
}

}  // namespace trelvo
