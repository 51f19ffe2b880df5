// The file a running download is writing, kept where a signal handler can
// reach it: a program ended by a signal (hang-up, kill, interrupt) removes
// it, so no hidden part of a file stays behind.
#pragma once

#include <string>

namespace trelvo {

// Makes the part file from the mkstemp() template `name` (relative to the
// current folder, rewritten to the name made) and registers it. The ending
// signals wait until both are done, so no signal finds a file made but not
// yet known. Returns the open descriptor, or -1 with errno set.
int CreatePartialFile(std::string& name);
// The download ended; its file is now kept or already removed.
void ForgetPartialFile();
// Removes the registered file. Safe to call from a signal handler.
void RemovePartialFileNow();

}  // namespace trelvo
