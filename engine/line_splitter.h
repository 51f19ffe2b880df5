// Cuts the bytes of a listing into lines: each ends at LF, and a CR just
// before the LF is dropped. A line longer than the limit is cut there; the
// rest up to its line end is dropped, so a hostile server cannot grow memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelvo::vossik {

class LineSplitter {
 public:
  static constexpr std::size_t kMaxLine = 64 * 1024;

  // Takes bytes up to and including the next LF and returns how many it
  // took. When they completed a line, lineReady() is true and line() holds
  // it until the next call.
  std::size_t feed(std::string_view bytes);
  // The end of the data: true when a last line without a line end remains,
  // which line() then holds.
  bool finish();

  bool lineReady() const { return ready_; }
  // Writable, and NUL-terminated at its size.
  std::string& line() { return line_; }

 private:
  void startLine();

  std::string line_;
  bool ready_ = false;
};

}  // namespace trelvo::vossik
