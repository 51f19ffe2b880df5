// The progress line of a running transfer on standard error, redrawn in
// place a few times a second and erased when the transfer ends. Only on a
// terminal, and only once a transfer has run for a moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trelvo::cli {

class ProgressLine {
 public:
  ProgressLine();
  bool available() const { return terminal_; }
  void start(std::optional<std::uint64_t> size);
  void update(std::uint64_t bytes);
  // Removes the line from the terminal (also before other output).
  void erase();
  void end();

 private:
  using Clock = std::chrono::steady_clock;
  bool terminal_ = false;
  bool running_ = false;
  bool shown_ = false;
  std::optional<std::uint64_t> size_;
  Clock::time_point started_;
  Clock::time_point drawn_;
};

}  // namespace trelvo::cli
