/*
 * Turns the queue's "file exists" rule into its display name, into an action for one item from
 * what is known of its source and target, and into the numbered other names that the "rename" rule
 * tries one by one.
 */
#include "queue/exists_rule.h"

namespace trelvo::queue {

// An ExistsRule value outside the listed ones gives an empty string.
const char* ExistsRuleName(ExistsRule rule) {
  switch (rule) {
    case ExistsRule::kAsk:
      return "ask";
    case ExistsRule::kOverwrite:
      return "overwrite";
    case ExistsRule::kOverwriteIfNewer:
      return "overwrite if newer";
    case ExistsRule::kOverwriteIfSizeDiffers:
      return "overwrite if size differs";
    case ExistsRule::kResume:
      return "resume";
    case ExistsRule::kSkip:
      return "skip";
    case ExistsRule::kRename:
      return "rename";
  }
  return "";
}

// Example for kResume: with a source of 1000 bytes, a 400-byte target gives kResume, a 1000-byte
// one gives kSkip, and a 1500-byte one gives kTransfer from the start.
ExistsAction DecideExists(ExistsRule rule, const FileFacts& source, const FileFacts& target) {
  if (!target.exists) return ExistsAction::kTransfer;
  switch (rule) {
    case ExistsRule::kAsk:
      return ExistsAction::kAsk;
    case ExistsRule::kOverwrite:
      return ExistsAction::kTransfer;
    case ExistsRule::kOverwriteIfNewer:
      // Equal times also skip: only a source strictly later than a target with a known time is
      // sent.
      return source.time != 0 && target.time != 0 && source.time > target.time
                 ? ExistsAction::kTransfer
                 : ExistsAction::kSkip;
    case ExistsRule::kOverwriteIfSizeDiffers:
      return source.size >= 0 && source.size == target.size ? ExistsAction::kSkip
                                                            : ExistsAction::kTransfer;
    case ExistsRule::kResume:
      if (source.size < 0 || target.size < 0) return ExistsAction::kResume;
      if (target.size == source.size) return ExistsAction::kSkip;
      // A target longer than the source is no part of it.
      return target.size < source.size ? ExistsAction::kResume : ExistsAction::kTransfer;
    case ExistsRule::kSkip:
      return ExistsAction::kSkip;
    case ExistsRule::kRename:
      return ExistsAction::kRename;
  }
  return ExistsAction::kSkip;
}

// Example: "dir/a.tar.gz" with n 2 gives "dir/a.tar (2).gz". For "v1.0/readme", the last dot is at
// index 2, before nameStart 5, so the result is "v1.0/readme (2)".
std::string RenamedPath(const std::string& path, int n) {
  const auto slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  auto dot = path.find_last_of('.');
  // A leading dot (".profile") names the file, it starts no extension.
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

}  // namespace trelvo::queue
