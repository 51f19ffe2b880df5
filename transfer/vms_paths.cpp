/*
 * Builds VMS path strings from a folder spec such as "DISK:[USER.SUB]". A private helper finds the
 * last "[", ignoring one in the first place. The public functions keep the part before that
 * bracket and append a current-folder, subfolder or newest-version suffix.
 */
#include "transfer/vms_paths.h"

namespace trelvo {

namespace {
// Index of the last `c` at position 1 or later, or npos.
std::size_t LastFromSecond(std::string_view text, char c) {
  const std::size_t at = text.rfind(c);
  // A match at position 0 counts as none. So for "[A]" the bracket helper gives an empty prefix,
  // and CutVmsVersion keeps ";1" whole.
  return at == std::string_view::npos || at == 0 ? std::string_view::npos : at;
}
std::string_view UpToBracket(std::string_view folder) {
  const std::size_t at = LastFromSecond(folder, '[');
  return at == std::string_view::npos ? std::string_view() : folder.substr(0, at);
}
}  // namespace

std::string CutVmsVersion(std::string_view name) {
  const std::size_t at = LastFromSecond(name, ';');
  return std::string(at == std::string_view::npos ? name : name.substr(0, at));
}

std::string VmsCurrentDirPrefix(std::string_view folder) {
  return std::string(UpToBracket(folder)) + "[]";
}

std::string VmsSubfolderForm(std::string_view folder, std::string_view name) {
  return std::string(UpToBracket(folder)) + "[." + std::string(name) + "]";
}

std::string VmsNewestVersionPath(std::string_view folder, std::string_view name) {
  return VmsCurrentDirPrefix(folder) + std::string(name) + ";-1";
}

}  // namespace trelvo
