// The View Options of the two file lists: the values a page of the sheet
// edits, the page's rules, and the file list's apply operation that makes
// them take effect on one half of the explorer.
#pragma once

#include <cstddef>
#include <string>

namespace trelvo {

class CMainDoc;

// The wildcard matcher works on at most this many characters; the page's
// edit takes no more.
inline constexpr std::size_t kWildcardTextMax = 79;

struct ViewOptionValues {
  bool longFormat = false;  // Long (columns) or Short (names only)
  bool partial = false;     // Partial (through the wildcard list) or All
  std::string wildcards;
  bool lowerCase = true;  // local names in lower case
  bool columnHeaders = true;
};

// The display-mode word of a list: 1 Short or 2 Long, plus 4 All or 8 Partial.
int DisplayMode(const ViewOptionValues& v);

// A page's values for file list `tree` (0 upper, 1 lower) from the settings;
// headersShown: whether the list shows its header row now.
ViewOptionValues ViewOptionsOf(int tree, bool headersShown);

// Choosing Short turns the column headers off, Long turns them on.
void ChooseFormat(ViewOptionValues& v, bool longFormat);
// Column Headers can be changed in Long format only; the wildcard list is
// edited for a Partial display only.
inline bool ColumnHeadersEnabled(const ViewOptionValues& v) { return v.longFormat; }
inline bool WildcardsEnabled(const ViewOptionValues& v) { return v.partial; }

// What the list's widget has to change itself after ApplyViewOptions.
struct ViewOptionsEffect {
  bool formatChanged = false;
  bool headersChanged = false;
  bool refilled = false;  // the filter changed: the list was filled again
  bool lowerCaseChanged = false;
};

// Stores `v` for file list `tree`: its display mode, wildcard list and
// lower-case flag in the settings and the tree's options. A new filter fills
// the list again (a remote folder is listed again, its lines filtered by the
// parsers); a new lower-case flag renames the local lines of the tree and
// the list. The other half is not touched. headersShown: the list's header
// row now.
ViewOptionsEffect ApplyViewOptions(CMainDoc& doc, int tree, const ViewOptionValues& v,
                                   bool headersShown);

}  // namespace trelvo
