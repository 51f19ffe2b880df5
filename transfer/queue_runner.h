// Folder copies through the transfer queue: a folder copy plan
// (folder_walk.h) becomes queue items, a file each, and the queue's workers
// move each item's bytes with the single-file copy core (file_copy.h).
//
// Use (the window's queue pane, trelvo-cli's mirror):
//   1. walk the source on the owner's own session (PlanRemoteFolderCopy or
//      PlanLocalFolderCopy) and report plan.refused;
//   2. QueueFolderCopy(plan, sessions, ends): makes the plan's folders at
//      the target on that same session and returns the items; report
//      `failures` and add each item to the queue (TransferQueue::add);
//   3. give the queue MakeQueueRunner() as QueueHooks::run.
// Nothing here reaches process-wide state: the runner runs on the queue's
// worker threads with the worker's own engine and sessions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "queue/item_runner.h"
#include "queue/queue_item.h"
#include "transfer/folder_copy_run.h"
#include "transfer/folder_walk.h"

namespace trelvo {

// The queue's server keys of a plan's ends (ServerConnection::key); empty
// for a local end.
struct QueueEnds {
  std::string sourceServer;
  std::string targetServer;
};

struct QueuedFolderCopy {
  // A file each, in the plan's order, ready for TransferQueue::add.
  std::vector<queue::QueueItem> items;
  // The folders made (foldersCreated) and what could not be done: folders
  // that could not be made, and the files left out because their folder is
  // missing (failures). connectionLost: the session was lost making them.
  CopyRunOutcome folders;
};

// Makes the folders of `plan` at its target, parents first, over `sessions`
// (the owner's session of a remote target), then turns its files into queue
// items: full source and target paths by each end's rules, the direction
// from the ends, the listed size. A file whose folder could not be made is
// not queued. While *abortFlag is set, no further folder is made.
QueuedFolderCopy QueueFolderCopy(const FolderCopyPlan& plan, const CopySessions& sessions,
                                 const QueueEnds& ends, const std::int32_t* abortFlag = nullptr);

struct QueueRunnerOptions {
  // A download takes the server's modification time (MDTM when the item
  // has none); an upload gives the server the local one (MFMT).
  bool keepTimes = true;
  // Where a file between two servers waits when they refuse the direct
  // copy; empty: the system's temporary folder.
  std::string stagingFolder;
};

// The queue's item runner over the single-file copy core:
//   download: RETR into a partial file beside the target, renamed over it
//     when whole; `resume` continues the part a stopped run kept, when the
//     server's file is unchanged (else it is fetched whole);
//   upload: STOR; `resume` sends only what the server's shorter file lacks
//     (REST+STOR, or APPE);
//   server to server: directly between the servers first; where refused,
//     through a private staging file of this machine (download, then upload);
//   local copy: written beside the target and renamed over it.
// Progress goes to request.progress as bytes move; a lost session returns
// RunStatus::kConnectionLost (the queue retries, resuming), a stop
// kStopped, anything else kFailed with the reason in words.
queue::ItemRunner MakeQueueRunner(QueueRunnerOptions options = {});

}  // namespace trelvo
