// The state of the running transfer: its progress counters and the flags of
// the per-file operations. What the loops reach the program through are
// seams (ProgramSeams, app/seams.h).
//
// Sizes and byte counts are 64-bit, so files over 4 GiB show true progress.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer_prompts.h"

namespace trelvo {

struct FolderCopyPlan;  // transfer/folder_walk.h
struct TransferJob;

struct TransferProgress {
  std::uint32_t fileCount = 0;   // entries in the selection
  std::uint32_t fileNumber = 0;  // 1-based number of the file being handled
  std::uint64_t totalBytes = 0;  // sum of the selection's sizes
  std::uint64_t bytesDone = 0;   // accounted for so far, skipped files included
  std::uint64_t currentSize = 0;
  std::uint64_t currentDone = 0;
  std::uint64_t startTick = 0;  // ms, when the current file's data began
  // Statistics over the files whose data moved.
  std::uint64_t elapsedMs = 0;
  std::uint32_t filesTransferred = 0;
  std::uint64_t bytesTransferred = 0;
  std::uint64_t lastRate = 0;
  // The progress line: the file that moves, when the block display is
  // next due (ms), and the files done and their bytes.
  std::string currentName;
  std::uint64_t nextBlockShow = 0;
  std::uint32_t filesDone = 0;
  std::uint64_t bytesOfFilesDone = 0;
};

// What happened to the partly moved file of a transfer that stopped.
enum class PartialFile { None, Deleted, Left };

// What the loops need of the panes beyond the model
// (ProgramSeams::transferPanes).
class TransferPanes {
 public:
  virtual ~TransferPanes() = default;
  // Clears the selected state of list item `item` of `tree`'s file list
  // (list control and the pane's per-item flags).
  virtual void deselectItem(int tree, int item) = 0;
  // The file list of `tree` redraws from its listing arrays.
  virtual void redrawFileList(int tree) = 0;
  // True where the program has a transfer queue that can run `job` (its
  // workers can log in to both ends): a copy of more than one file is then
  // handed to queueFiles instead of going file by file.
  virtual bool queuesFiles(const TransferJob&) const { return false; }
  // Queues `plan` (files of the job's source section into its target
  // section's folder) and starts the queue.
  virtual void queueFiles(const TransferJob&, const FolderCopyPlan&) {}
};

struct TransferState {
  TransferProgress progress;
  // The last per-file operation ended without moving data (user declined).
  bool skipped = false;
  // Why the last file failed when the engine knows more than its code says
  // (data cut short); empty otherwise.
  std::string failureReason;
  // The local-copy loop shows no rate.
  bool rateSuppressed = false;
  // The result of the last ftp_put (452 / 552 name a full server disk).
  int lastStoreResult = 0;
  // The partial file of the last file that stopped.
  PartialFile partial = PartialFile::None;
  // What status pane 0 shows since a transfer text was put there.
  std::string pane0Text;
  void setPane0(std::string_view text);
};

TransferState& Transfers();
// Fresh counters and flags.
void ResetTransferState();
std::uint64_t NowMs();

// One transfer as the dispatcher hands it to a loop: where the files come
// from, where the request points and the selection of the source list.
struct TransferJob {
  int sourceTree = 0;
  int sourceSection = 0;
  int targetTree = 0;
  int targetSection = 0;
  bool treeDrop = false;      // the target is a line of the target tree
  bool targetIsList = false;  // the target is the folder the target list shows
  int dropLine = 0;
  std::string folderNameAtDrop;
  // Tree pane lines of the target tree: the target section's header line,
  // the current-folder line, and the first line of its last section (the
  // "Remote Connections" node).
  int firstItem = 0;
  int lastSelection = 0;
  int lastSectionFirstItem = 0;
  // The source tree's current-folder line (host-to-host and local refusals).
  int sourceLastSelection = 0;

  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  std::vector<int> items;
};

}  // namespace trelvo
