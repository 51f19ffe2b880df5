// Listing a tree's current folder, looking one entry up, and the wildcard
// filter of partial display. The line dispatcher, the entry store and the
// sinks are in listing/listing_run.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/program_state.h"
#include "listing/listing_run.h"

namespace trelvo {

// 0: the name is shown; -1: not.
int MatchWildcardList(std::string_view name, std::string_view patterns, bool ignoreCase);
// One DOS-style pattern against one name.
bool MatchWildcard(std::string_view name, std::string_view pattern);

// Lists the current section of the active tree into its listing.
// 0, or the engine's error. Needs the engine and prompts seams (app/seams.h).
// A listing that passes `limits` is stopped there: what came first stays,
// and the user is told (ListingCutShortText).
int ListCurrentFolder(const ListingLimits& limits = {});
std::string ListingCutShortText(const ListingLimits& limits, std::string_view hostName);

// Runs one long listing of `path` (null: no argument) through `run` on the
// session `handle`: clears the program's abort flag and lets the run watch
// it. The engine's result. Needs the engine seam.
int RunListing(FtpHandle handle, const char* path, ListingRun& run);

// While a batch is open on a listing, folders stored into it are held aside
// and merged into folderNames / folderLinks in their sorted places when the
// last batch on that listing ends, so that a long unsorted listing costs
// O(n log n) rather than a shifting insert per folder. The order is exactly
// that of inserting one by one. Outside a batch every folder is inserted at
// once. ListCurrentFolder opens one for the duration of its listing.
class FolderBatch {
 public:
  explicit FolderBatch(TreeListing& listing);
  ~FolderBatch();
  FolderBatch(const FolderBatch&) = delete;
  FolderBatch& operator=(const FolderBatch&) = delete;

 private:
  TreeListing& listing_;
};

// Looks one entry up through a listing of `path` (null: no argument) read as
// `hostType` (HOST_TEMPLATE: with App().currentTemplate). With `soughtName`
// null every entry is captured and the last one wins; otherwise only the
// entry of exactly that name is. `folderPath` is the listed folder as its
// tree holds it (VMS UCX and MVS listings are read relative to it). The
// captured fields start as " " (texts) and 0 (size).
struct EntryLookup {
  int result = 0;      // the engine's result
  bool found = false;  // an entry (the sought one) was captured
  CapturedEntry entry;
};
EntryLookup LookUpEntry(FtpHandle handle, int hostType, const char* path, const char* soughtName,
                        std::string folderPath = {});

}  // namespace trelvo
