// The per-file operations of the transfer loops, the engine data callbacks
// that move the bytes, and the rules that turn a drop into a target folder.
//
// Every operation accounts the file's bytes in Transfers().progress on every
// path (moved, skipped or failed) and reports through Seams().prompts and
// Seams().transferDialogs. Each returns true when the file succeeded or was
// skipped by the user (Transfers().skipped tells which).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/prompts.h"
#include "model/seams.h"
#include "engine_interface/ftp_engine.h"
#include "transfer/transfer_state.h"

namespace trelvo {

// Remote file of the source section into the local target folder. The data
// goes to a new file beside the target that replaces it only when complete.
bool GetOneFile(const TransferJob& job, std::string_view remoteName, bool& yesToAll);
// Local file of the source section's folder to the target server's current
// folder; "&Change name" rewrites `name` (the name on the server).
bool PutOneFile(const TransferJob& job, std::string& name, bool& yesToAll);
// Local file of the source folder into the local target folder.
bool CopyOneLocalFile(const TransferJob& job, std::string_view name, bool& yesToAll);
// The staging store of an indirect copy: the file in memory (1 to 50000
// bytes) or in the staging file, and what became of it.
struct StagingCopy {
  int fd = -1;
  bool memory = false;
  bool failed = false;       // a local read or write failed
  bool dataStarted = false;  // the engine asked the source for data
  std::vector<char> block;
  std::size_t readPos = 0;
};
// The indirect host-to-host copy: the source file into `staging`, then from
// there to the target server under `targetName`. Each empties the store
// when it fails, the store when it ends.
bool FetchToStaging(const TransferJob& job, std::string_view remoteName, StagingCopy& staging);
bool StoreFromStaging(const TransferJob& job, std::string_view targetName, StagingCopy& staging);
// Empties the store and removes the staging file.
void DropStaging(StagingCopy& staging);

// The local target folder of a download or local copy (ends with "/").
std::string ResolveLocalTarget(const TransferJob& job);
// Moves the target server into the folder a tree drop names; 0 when it is
// there (or nothing had to change), else the engine's result.
int EnterRemoteDropFolder(const TransferJob& job);
// After a tree drop: the target server back into `saved`, the active tree
// back to `savedActiveTree` and the target tree's current section back to
// `savedCurrent`. The ftp_chdir result (0 when nothing was done).
int RestoreRemoteFolder(const TransferJob& job, std::string_view saved, int savedActiveTree,
                        int savedCurrent);

// True while the section holding session `handle` is still connected.
bool StillConnected(FtpHandle handle);
// A lost connection seen by a per-file operation: once per section, clears
// its connected flag, shows `text` and takes the section out of its tree.
void LoseConnection(FtpHandle handle, const std::string& text, std::string_view caption, Icon icon);

// Shows a message with the application title unless a caption is given.
Answer Message(const std::string& text, Icon icon, Buttons buttons = Buttons::Ok,
               std::string_view caption = kAppTitle);

}  // namespace trelvo
