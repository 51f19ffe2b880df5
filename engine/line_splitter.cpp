/*
 * Builds one line across feed() calls. A ready line is cleared only when the next feed() or
 * finish() begins, so line() stays valid in between.
 */
#include "engine/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace trelvo::vossik {

void LineSplitter::startLine() {
  if (!ready_) return;
  line_.clear();
  ready_ = false;
}

std::size_t LineSplitter::feed(std::string_view bytes) {
  startLine();
  const void* found = std::memchr(bytes.data(), '\n', bytes.size());
  const std::size_t end = found ? static_cast<const char*>(found) - bytes.data() : bytes.size();
  // Once line_ holds kMaxLine bytes, room is 0. The rest of the line up to its LF is still counted
  // as taken but is not kept.
  const std::size_t room = kMaxLine - std::min(kMaxLine, line_.size());
  line_.append(bytes.data(), std::min(end, room));
  if (!found) return bytes.size();
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  ready_ = true;
  return end + 1;
}

bool LineSplitter::finish() {
  startLine();
  if (line_.empty()) return false;
  if (line_.back() == '\r') line_.pop_back();
  ready_ = true;
  return true;
}

}  // namespace trelvo::vossik
