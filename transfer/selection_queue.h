// A copy of several files selected in a file list, planned for the transfer
// queue: the window hands such copies to its queue (TransferPanes::
// queuesFiles) rather than the loops moving them one by one on the
// section's own connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/folder_walk.h"

namespace trelvo {

// One file of the selection.
struct ChosenFile {
  std::string sourceName;  // as listed (a VMS name keeps its version)
  std::string targetName;  // the name it takes at the target
  std::uint64_t listedSize = 0;
};

// The plan of copying `files` of folder `source` into the existing folder
// `target`: no folder to make, a file each. A target name the target
// cannot take is refused as a folder copy refuses it (CheckCopiedName); of
// several VMS versions of one file only the newest goes. A local file is
// described from the file system (size, time; what is no regular file is
// refused); a server's listed size is kept where its listings give exact
// sizes (UNIX, PC and template listings).
FolderCopyPlan PlanSelectedFiles(const FolderEnd& source, const FolderEnd& target,
                                 const std::vector<ChosenFile>& files);

}  // namespace trelvo
