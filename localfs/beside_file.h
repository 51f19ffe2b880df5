// A new file written beside its target and renamed over it once complete,
// so that a failed or stopped write leaves the old file as it was. The file
// beside is the owner's alone while it is written; it takes the mode of the
// file it replaces (localfs/replaced_file_mode.h) as it takes its place.
#pragma once

#include <string>

namespace trelvo {

// A new, empty, owner-only file with a unique name beside `target` in its
// folder; -1 on failure (errno kept). `besidePath` gets its name.
int CreateBeside(const std::string& target, std::string& besidePath);

// Gives the file open as `fd` at `besidePath` the mode of the file it
// replaces, closes it and renames it over `target`. `fd` is closed whatever
// happens. False on any failure (errno kept): the file beside then stays
// for the caller to remove or keep.
bool ReplaceWithBeside(int fd, const std::string& besidePath, const std::string& target);

}  // namespace trelvo
