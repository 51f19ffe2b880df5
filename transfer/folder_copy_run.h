// Carries out a folder copy plan (folder_walk.h) one file after the other:
// creates its folders, then copies its files, in every direction. A file
// from a server or another local folder is written beside its target,
// private to the user, and renamed over it once complete. Between two
// servers a file goes directly first; once a server refuses, the rest go
// through a private file of this machine.
//
// Nothing process-wide is reached: the engine and the sessions come in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine_interface/ftp_engine.h"
#include "transfer/folder_walk.h"

namespace trelvo {

struct CopySessions {
  FtpEngine* engine = nullptr;  // needed when an end is remote
  FtpHandle source = 0;         // the session of a remote source
  FtpHandle target = 0;         // the session of a remote target
};

struct CopyRunOptions {
  int transferType = kTypeBinary;
  // While the flag this points to is set, no further file starts and the
  // running one stops (null: never).
  const std::int32_t* abortFlag = nullptr;
  // Where a file between two servers waits when it cannot go directly;
  // empty: the system's temporary folder.
  std::string stagingFolder;
};

struct CopyFailure {
  std::string item;    // the target folder or file
  std::string reason;  // in words
};

struct CopyRunOutcome {
  std::size_t foldersCreated = 0;  // made, or there already
  std::size_t filesCopied = 0;
  std::uint64_t bytesCopied = 0;
  std::vector<CopyFailure> failures;
  bool aborted = false;
  bool connectionLost = false;  // the rest was not tried
  bool direct = true;           // server to server: every file went directly
};

// Creates the plan's folders at its target, parents first (one that is there
// already counts as made). Their count goes to `outcome.foldersCreated`,
// each failure to `outcome.failures`, and the paths of the folders that
// could not be made to `failed`; a lost connection stops it.
void CreatePlanFolders(const FolderCopyPlan& plan, const CopySessions& sessions,
                       const std::int32_t* abortFlag, CopyRunOutcome& outcome,
                       std::set<std::string>& failed);

CopyRunOutcome RunFolderCopyPlan(const FolderCopyPlan& plan, const CopySessions& sessions,
                                 const CopyRunOptions& options = {});

}  // namespace trelvo
