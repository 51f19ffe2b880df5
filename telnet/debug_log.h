// The debug log: one text file, appended to message by message.
//
// The file is $QELNAR_DEBUG_LOG when set, else
// $XDG_STATE_HOME/Qelnar/Qelnar.DBG (~/.local/state when XDG_STATE_HOME is
// unset). A message is written when its level is at most the DebugLevel
// setting, and while the file stays within the DebugLogSize setting (in
// kilobytes, 10 MiB by default): the message that would go beyond it is
// replaced by a closing note, and later ones are dropped.
//   0  command buffer overflow, once per command, and the bytes it lost
//      (written whenever DebugLevel is 0 or more)
//   1  failures
//   2  protocol: negotiations, commands, notifications, read counts
//   3  calls of the exported functions
//   4  ordinary sends and received data
#pragma once

#include <stdint.h>

namespace qelnar {

// Writes "[<handle>] " (when handle is not 0) and the formatted text.
// The text is cut at 1,023 bytes.
void tnet_log(int level, uintptr_t handle, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// An empty line, then 16 bytes per line as hex and characters, then an empty line.
void tnet_dump(int level, const unsigned char* bytes, int count);

// Whether messages of this level are written at all.
bool log_enabled(int level);

}  // namespace qelnar
