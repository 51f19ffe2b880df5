#include <optional>
#include <string>
#include <utility>

#include "listing/listing_store.h"
#include "listing/machine_listing.h"
#include "model/host_types.h"
#include "model/message_texts.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/sections.h"

namespace trelvo {

namespace {

// A template host is read with the current template.
void Prepare(ListingRun& run) {
  if (run.hostType == HOST_TEMPLATE) run.listingTemplate = App().currentTemplate;
}

// MLST answers a look-up of one plain name that is a file. Nothing when
// LIST must answer instead: a pattern or a folder name (LIST lists its
// contents), or a reply that cannot be read, after which the session uses
// LIST for good.
std::optional<EntryLookup> LookUpWithMlst(FtpHandle handle, const char* path,
                                          const char* soughtName, const std::string& folderPath) {
  const std::string_view name = soughtName ? soughtName : path ? path : "";
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("*?") != std::string_view::npos)
    return std::nullopt;
  std::string line;
  EntryLookup lookup;
  EntryLookupSink sink(soughtName, folderPath);
  lookup.entry = sink.captured();
  lookup.result = Seams().engine->ftp_mlst(handle, std::string(name).c_str(), line);
  if (IsConnectionLost(lookup.result) || lookup.result == 550) return lookup;
  if (lookup.result != 0) {
    if (RefusedMachineListing(lookup.result)) GiveUpMachineListing(handle);
    return std::nullopt;
  }
  MachineEntry m = ReadMachineLine(line);
  if (m.kind == MachineEntry::Kind::kUnreadable) GiveUpMachineListing(handle);
  if (m.kind != MachineEntry::Kind::kFile) return std::nullopt;
  // MLST may answer with the whole pathname.
  if (const std::size_t slash = m.entry.name.rfind('/'); slash != std::string::npos)
    m.entry.name.erase(0, slash + 1);
  if (m.entry.name.empty()) return std::nullopt;
  sink.file(m.entry);
  lookup.found = sink.found();
  lookup.entry = sink.captured();
  return lookup;
}

}  // namespace

std::string ListingCutShortText(const ListingLimits& limits, std::string_view hostName) {
  return "The listing was cut short: this folder holds more than " +
         std::to_string(limits.entries) + " entries or " + std::to_string(limits.bytes >> 20) +
         " MiB of names; the entries received first are shown : " + std::string(hostName);
}

int RunListing(FtpHandle handle, const char* path, ListingRun& run) {
  AppState& app = App();
  app.abortRequested = 0;
  run.abortFlag = &app.abortRequested;
  run.stopListing = [handle] { Seams().engine->ftp_abort(handle); };
  if (run.mayUseMachineListing && UsesMachineListing(handle)) {
    run.machineListing = true;
    run.unreadMachineLines = 0;
    const int result = Seams().engine->ftp_mlsd(handle, path, ListLine, &run);
    run.machineListing = false;
    const bool unread = run.unreadMachineLines > 0 && !run.stopped;
    if (!RefusedMachineListing(result) && !(result == 0 && unread)) return result;
    if (app.abortRequested) return result;
    // Refused, or lines not read exactly: this session lists with LIST.
    GiveUpMachineListing(handle);
    run.sink.restart();
    run.carry = ParserCarryOver{};
    run.stopped = false;
  }
  return Seams().engine->ftp_list(handle, path, 0, ListLine, &run);
}

int ListCurrentFolder(const ListingLimits& limits) {
  AppState& app = App();
  const int treeIndex = app.activeTree & 1;
  Tree& tree = app.trees[treeIndex];
  TreeSection& listed = tree.sections[tree.current];
  const FtpHandle handle = listed.sessionHandle;
  const std::string hostName = listed.displayName.str();
  const int hostType = listed.hostType;

  tree.listing.clear();
  TreeListingSink sink(tree, limits);
  ListingRun run(hostType, sink);
  Prepare(run);
  run.mayUseMachineListing = true;
  int result;
  {
    ScopedBusy busy;
    FolderBatch batch(tree.listing);
    result = RunListing(handle, hostType == HOST_UNIX ? "." : nullptr, run);
  }

  Seams().prompts->pumpMessages();

  // An earlier host taken out meanwhile moves this section (and the current
  // index with it) down by one; a section that was taken out itself is no
  // longer current and counts as not connected.
  const int sectionIndex = tree.current;
  TreeSection& section = tree.sections[sectionIndex];
  bool stillThere = sectionIndex < tree.count && section.sessionHandle == handle;
  if (!stillThere || !section.connected) result = kConnectionGone;

  if (IsConnectionLost(result)) {
    if (stillThere && section.connected) {
      section.connected = 0;
      Seams().prompts->messageBox(std::string(texts::kConnectionClosed) + " : " + hostName,
                                  kAppTitle, Icon::Stop, Buttons::Ok);
      RemoveSection(treeIndex, sectionIndex);
    }
  } else if (result != 0 && tree.listing.folderNames.empty() && tree.listing.fileNames.empty()) {
    Seams().prompts->messageBox("Unable to complete operation, please retry  : " + hostName,
                                hostName, Icon::Stop, Buttons::Ok);
    if (tree.current >= app.ndrives) {
      tree.listing.clear();
      Seams().prompts->updateAllViews(0);
    }
  } else {
    result = 0;
    if (sink.full()) {
      Seams().prompts->messageBox(ListingCutShortText(limits, hostName), hostName,
                                  Icon::Exclamation, Buttons::Ok);
    }
  }
  return result;
}

EntryLookup LookUpEntry(FtpHandle handle, int hostType, const char* path, const char* soughtName,
                        std::string folderPath) {
  if (UsesMachineListing(handle)) {
    if (auto byMlst = LookUpWithMlst(handle, path, soughtName, folderPath)) return *byMlst;
  }
  EntryLookupSink sink(soughtName, std::move(folderPath));
  ListingRun run(hostType, sink);
  Prepare(run);
  EntryLookup lookup;
  lookup.result = RunListing(handle, path, run);
  lookup.found = sink.found();
  lookup.entry = sink.captured();
  return lookup;
}

}  // namespace trelvo
