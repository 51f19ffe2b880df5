/*
 * Reads the running kernel's release and checks a capture-file name against rules that depend on
 * it.
 */
#include "diag/capture_name.h"

#include <sys/utsname.h>

#include <charconv>
#include <cstring>

#include "cmdline/local_name.h"

namespace trelvo {

SystemVersion RunningSystemVersion() {
  SystemVersion v;
  utsname u{};
  // Without a release text the version stays 0.0, which counts as old: the
  // stricter check.
  if (uname(&u) != 0) return v;
  const char* end = u.release + std::strlen(u.release);
  auto r = std::from_chars(u.release, end, v.major);
  // A release such as "5.15.0" gives 5 and 15; without a dot after the major part the minor keeps
  // its initial value.
  if (r.ec == std::errc() && r.ptr != end && *r.ptr == '.') std::from_chars(r.ptr + 1, end, v.minor);
  return v;
}

int CheckCaptureName(std::string_view name, SystemVersion version) {
  // Old needs both parts low: 3.10 is old, 3.12 is not; an old system refuses blanks as well as *
  // and ?.
  const bool old = version.major <= 3 && version.minor <= 11;
  const std::string_view refused = old ? std::string_view("*? ") : std::string_view("*?");
  if (name.find_first_of(refused) != std::string_view::npos) return kCaptureNameBadChar;
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Only the last path part goes to IsValidLocalName; a name ending in "/" leaves it empty and is
  // invalid, but refused characters are reported first.
  if (last.empty() || !IsValidLocalName(last) || name.find('\0') != std::string_view::npos)
    return kCaptureNameInvalid;
  return kCaptureNameOk;
}

}  // namespace trelvo
