// How one item's bytes move: a function the queue's owner passes in (the
// program's single-file copy core; the tests' own simple one). The queue
// decides when and on which worker an item runs, logs the worker in and
// handles what the result asks for; the runner only copies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "queue/queue_item.h"
#include "engine_interface/ftp_engine.h"

namespace trelvo::queue {

// A logged-in session of the worker; engine null for a local side.
struct WorkerSession {
  FtpEngine* engine = nullptr;
  FtpHandle handle = 0;
};

struct RunRequest {
  QueueItem item;  // a copy: source, target (after the "file exists" rule), size
  WorkerSession source;
  WorkerSession target;
  // Continue the partial target (a run cut off by a lost connection, or the
  // rule's "resume"): keep its bytes and send only the rest. false: the
  // target is written from its start.
  bool resume = false;
  // To be called as bytes move, with the bytes of the target so far
  // (resumed ones included). false: stop at once (the item was paused or
  // removed, or the queue is closing) and return kStopped.
  std::function<bool(std::int64_t bytesDone)> progress;
};

enum class RunStatus {
  kDone,
  kFailed,          // the item fails with `reason`; the sessions stay usable
  kConnectionLost,  // a session was lost: the item is retried (resumed)
  kStopped,         // progress() said stop
};

struct RunResult {
  RunStatus status = RunStatus::kFailed;
  std::string reason;
};

// Called on a worker thread; it must touch no process-wide state.
using ItemRunner = std::function<RunResult(RunRequest&)>;

}  // namespace trelvo::queue
