/*
 * Moves View Options between a page's values and the stored settings of one half. ViewOptionsOf
 * reads the settings, and DisplayMode packs the format and filter choices into one word.
 * ApplyViewOptions writes the values back, sends updates only for the changes that need them, and
 * reports the rest to the list's widget.
 */
#include "explorer/view_options.h"

#include "profile/app_settings.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "explorer/main_doc.h"

namespace trelvo {

int DisplayMode(const ViewOptionValues& v) {
  return (v.longFormat ? kDisplayLong : kDisplayShort) +
         (v.partial ? kDisplayPartial : kDisplayAllFiles);
}

ViewOptionValues ViewOptionsOf(int tree, bool headersShown) {
  const AppSettings& s = Settings();
  // Masking with 1 keeps any tree number at index 0 or 1.
  const auto t = static_cast<std::size_t>(tree & 1);
  ViewOptionValues v;
  v.longFormat = (s.displayMode[t] & kDisplayLong) != 0;
  v.partial = (s.displayMode[t] & kDisplayPartial) != 0;
  v.wildcards = s.wildcards[t].str();
  v.lowerCase = s.lowerCase[t];
  v.columnHeaders = headersShown;
  return v;
}

void ChooseFormat(ViewOptionValues& v, bool longFormat) {
  v.longFormat = longFormat;
  v.columnHeaders = longFormat;
}

ViewOptionsEffect ApplyViewOptions(CMainDoc& doc, int tree, const ViewOptionValues& v,
                                   bool headersShown) {
  AppSettings& s = Settings();
  const int half = tree & 1;
  const auto t = static_cast<std::size_t>(half);
  // The text is cut before it is compared, so an overlong entry whose first 79 characters equal
  // the stored list counts as unchanged.
  const std::string wildcards = v.wildcards.substr(0, kWildcardTextMax);
  const int mode = DisplayMode(v);
  const int old = s.displayMode[t];
  ViewOptionsEffect effect;
  // XOR keeps only the bits that differ between the stored and the new mode word.
  effect.formatChanged = ((old ^ mode) & kDisplayLong) != 0;
  effect.headersChanged = v.columnHeaders != headersShown;
  effect.refilled = ((old ^ mode) & kDisplayPartial) != 0 || s.wildcards[t].view() != wildcards;
  effect.lowerCaseChanged = v.lowerCase != s.lowerCase[t];
  s.displayMode[t] = mode;
  s.wildcards[t] = wildcards;
  Tree& tr = App().trees[t];
  tr.optionBits = mode;
  tr.wildcards = wildcards;
  if (effect.refilled) {
    // A remote current folder is marked to be listed again before the list's update refills it.
    if (IsRemoteSection(half, tr.current)) doc.requests().half[t].rereadRemote = true;
    doc.UpdateAllViews(nullptr, ListHint(half));
  }
  if (effect.lowerCaseChanged) {
    s.lowerCase[t] = v.lowerCase;
    doc.requests().lowerCaseChanged = true;
    doc.UpdateAllViews(nullptr, PairHint(half));
  }
  return effect;
}

}  // namespace trelvo
