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
// 0, or the engine's error.
int ListCurrentFolder();

}  // namespace trelvo
