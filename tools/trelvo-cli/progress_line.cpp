/*
 * Keeps one progress line on stderr for a single transfer. start() records the size and time,
 * update() draws with a throttle, and end() erases the line and stops. When stderr is no terminal,
 * running_ stays false and update() does nothing.
 */
#include "progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cmdline/progress_text.h"

namespace trelvo::cli {
namespace {

// A transfer shorter than this shows no line at all.
constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine() : terminal_(isatty(STDERR_FILENO) == 1) {}

void ProgressLine::start(std::optional<std::uint64_t> size) {
  // Off a terminal, nothing is ever drawn.
  running_ = terminal_;
  shown_ = false;
  size_ = size;
  started_ = Clock::now();
}

void ProgressLine::update(std::uint64_t bytes) {
  if (!running_) return;
  Clock::time_point now = Clock::now();
  // Example: an update 300 ms after start draws nothing. One at 600 ms draws, one at 700 ms is
  // skipped, and one at 800 ms draws again.
  if (now - started_ < kFirstDraw || (shown_ && now - drawn_ < kRedraw)) return;
  drawn_ = now;
  double seconds = std::chrono::duration<double>(now - started_).count();
  std::string line = "\r" + ProgressText(bytes, size_, seconds) + "\033[K";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::erase() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void ProgressLine::end() {
  erase();
  running_ = false;
}

}  // namespace trelvo::cli
