// The file a running download is writing, kept where a signal handler can
// reach it: a program ended by a signal (hang-up, kill, interrupt) removes
// it, so no hidden part of a file stays behind.
#pragma once

#include <string>

namespace trelvo {

// `path` (relative to the current folder) is being written.
void RegisterPartialFile(const std::string& path);
// The download ended; its file is now kept or already removed.
void ForgetPartialFile();
// Removes the registered file. Safe to call from a signal handler.
void RemovePartialFileNow();

}  // namespace trelvo
