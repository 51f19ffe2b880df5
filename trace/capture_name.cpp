/*
 * Refuses a capture name for a forbidden character (a blank too where folder names take none), or
 * for an empty or invalid part after the last slash, or an embedded NUL.
 */
#include "trace/capture_name.h"

#include "localfs/local_name.h"

namespace trelvo {

int CheckCaptureName(std::string_view name, SystemVersion version) {
  const bool old = !BlankAllowedInFolderName(version);
  const std::string_view refused = old ? std::string_view("*? ") : std::string_view("*?");
  if (name.find_first_of(refused) != std::string_view::npos) return kCaptureNameBadChar;
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.empty() || !IsValidLocalName(last) || name.find('\0') != std::string_view::npos)
    return kCaptureNameInvalid;
  return kCaptureNameOk;
}

}  // namespace trelvo
