// The listing line dispatcher and the entry store every parser feeds.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/session_model.h"

namespace trelvo {

// Line callback handed to ftp_list: dispatches by the current host type.
int ListLine(void* context, char* line, int length);

// Entry store (capture modes of App().listing; mode 0 fills the listing of
// App().trees[App().listing.tree]).
void StoreFolder(std::string_view name, bool isLink);
void StoreFile(const DirEntry& entry);

// 0: the name is shown; -1: not.
int MatchWildcardList(std::string_view name, std::string_view patterns, bool ignoreCase);
// One DOS-style pattern against one name.
bool MatchWildcard(std::string_view name, std::string_view pattern);

// True when partial display is on for the store's tree and its wildcard list
// hides this file name. Every parser asks this for files (never folders) and
// skips the line (returns 0) when it is true.
bool FileHiddenByFilter(std::string_view name);

// Lists the current section of the active tree into its listing.
// 0, or the engine's error. Needs App().engine and App().prompts.
int ListCurrentFolder();

// While a batch is open on a tree, folders stored into its listing are held
// aside and merged into folderNames / folderLinks in their sorted places when
// the last batch on that tree ends, so that a long unsorted listing costs
// O(n log n) rather than a shifting insert per folder. The order is exactly
// that of inserting one by one. Outside a batch every folder is inserted at
// once. ListCurrentFolder opens one for the duration of its listing.
class FolderBatch {
 public:
  explicit FolderBatch(int tree);
  ~FolderBatch();
  FolderBatch(const FolderBatch&) = delete;
  FolderBatch& operator=(const FolderBatch&) = delete;

 private:
  int tree_;
};

// Looks one entry up through a capture-mode listing of `path` (null: no
// argument). With `soughtName` null every entry is captured and the last one
// wins; otherwise only the entry of exactly that name is. The captured
// fields start as " " (texts) and 0 (size).
struct EntryLookup {
  int result = 0;      // the engine's result
  bool found = false;  // an entry (the sought one) was captured
  CapturedEntry entry;
};
EntryLookup LookUpEntry(FtpHandle handle, int hostType, const char* path,
                        const char* soughtName);

}  // namespace trelvo
