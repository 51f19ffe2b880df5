#include "cmdline/matching_names.h"

#include <fnmatch.h>

#include <utility>

namespace trelvo {

MatchingNames::MatchingNames(std::vector<std::string> patterns, MatchLimits limits)
    : patterns_(std::move(patterns)),
      limits_(limits),
      matched_(patterns_.size(), false),
      names_(patterns_.size()) {}

bool MatchingNames::take(std::string_view name) {
  if (full_) return false;
  // fnmatch takes a C string; the buffer is reused, as a listing's lines
  // come by the million.
  std::string& text = scratch_;
  text.assign(name);
  std::size_t first = patterns_.size();
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (::fnmatch(patterns_[i].c_str(), text.c_str(), FNM_PERIOD) != 0) continue;
    matched_[i] = true;
    if (first == patterns_.size()) first = i;
  }
  if (first == patterns_.size()) return true;
  if (count_ >= limits_.names || text.size() > limits_.bytes - bytes_) {
    full_ = true;
    return false;
  }
  ++count_;
  bytes_ += text.size();
  names_[first].push_back(text);
  return true;
}

}  // namespace trelvo
