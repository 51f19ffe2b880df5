// The partial download a running GET is writing, kept where a signal
// handler can reach it: a program ended by a signal (hang-up, kill) leaves
// a partial file only when it holds data a later `reget` can resume;
// otherwise the partial file and its record go.
#pragma once

#include <string>

namespace trelvo {

// Registers the partial file at `path` and its record at `infoPath`
// (relative names are taken in the current folder). `resumable`: the
// server told the file's size, so a partial file with data stays.
void WatchPartialFile(const std::string& path, const std::string& infoPath, bool resumable);
// The download ended; its files are now kept or already removed.
void ForgetPartialFile();
// Removes the registered files unless they can be resumed. Safe to call
// from a signal handler.
void RemovePartialFileNow();

}  // namespace trelvo
