// A small item runner for the window's queue: one file through the
// worker's engine (ftp_get, ftp_put) or a local copy, written beside its
// target and renamed over it once complete. Downloads start afresh; an
// upload resumes with SIZE and REST. Files between two servers are refused
// (this runner copies through no staging file).
#pragma once

#include "queue/item_runner.h"

namespace trelvo::ui {

queue::RunResult RunQueueItem(queue::RunRequest& request);

}  // namespace trelvo::ui
