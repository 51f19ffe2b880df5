// The permissions a finished download or copy gets as it takes its target's
// place. It is written beside the target and renamed over it, so nothing of
// the old file carries over by itself.
#pragma once

#include <sys/types.h>

#include <string>

namespace trelvo {

// The permission bits of the file at `target` when there is one, so that a
// private file stays private when it is replaced; else those of a new file,
// 0666 less the umask. Never the set-user-ID, set-group-ID or sticky bits.
mode_t ReplacedFileMode(const std::string& target);

}  // namespace trelvo
