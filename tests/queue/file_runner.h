// The tests' item runner: one file through the engine's ftp_get and ftp_put
// (or a local copy), in pieces, resuming an upload with SIZE and REST.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "queue/item_runner.h"

namespace trelvo::test {

struct FileRunner {
  // Bytes handed to the engine at once, and a pause after each piece (to
  // leave a test time to act in the middle of a file).
  std::size_t piece = 64 * 1024;
  std::chrono::milliseconds pieceDelay{0};

  struct Run {
    queue::ItemId id;
    bool resume;
    std::int64_t offset;  // where the run started
  };
  std::mutex mutex;
  std::vector<Run> runs;
  int running = 0;
  int mostAtOnce = 0;  // runs that overlapped in time

  queue::RunResult operator()(queue::RunRequest& request);
  queue::ItemRunner runner() {
    return [this](queue::RunRequest& r) { return (*this)(r); };
  }
};

}  // namespace trelvo::test
