// The four transfer loops: each moves the selection of `job` file by file,
// with the copy confirmation, the overwrite questions and the progress of
// the status bar. Each returns true when the last handled file succeeded.
#pragma once

#include <string_view>

#include "transfer/transfer_state.h"

namespace trelvo {

bool DownloadSelection(const TransferJob& job);
bool UploadSelection(const TransferJob& job);
bool CopyBetweenHosts(const TransferJob& job);
bool CopyLocalSelection(const TransferJob& job);

// A new file on the target server shown in the target tree's file list
// without re-reading it: its entry is looked up on the server and put in
// its sorted place (or over the entry of the same name).
void InsertIntoTargetList(const TransferJob& job, std::string_view name);

}  // namespace trelvo
