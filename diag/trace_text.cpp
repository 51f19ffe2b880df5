/*
 * Turns raw bytes into trace lines: NULs are dropped, each CR ends a line as " \r\n", LFs vanish.
 */
#include "diag/trace_text.h"

namespace trelvo {

std::string TraceText(std::string_view bytes) {
  std::string kept;
  kept.reserve(bytes.size());
  for (char c : bytes)
    if (c != '\0') kept.push_back(c);
  if (kept.empty()) return {};
  std::string out;
  out.reserve(kept.size() * 2 + 3);
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
    if (kept[i] == '\r')
      out += " \r\n";
    else if (kept[i] != '\n')
      out.push_back(kept[i]);
  }
  // "x\ry" gives "x \r\ny \r\n": the last byte is kept as is, then ended.
  out.push_back(kept.back());
  out += " \r\n";
  return out;
}

}  // namespace trelvo
