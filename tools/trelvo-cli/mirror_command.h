// trelvo-cli's mirror: a whole folder tree down from the server, or up to it
// (-R), through the transfer queue with N worker connections that log in as
// the session did (host, port, TLS choice, user, password, account).
//
//   mirror [-c] [-P N] REMOTE [LOCAL]      LOCAL: REMOTE's name in the local folder
//   mirror -R [-c] [-P N] LOCAL [REMOTE]   REMOTE: LOCAL's name in the server's folder
//
// The tree is walked on the session itself, the target's folders are made
// there, then the files go through the workers. A mirror only adds and
// replaces: nothing at the target is deleted. Without -c every file is
// copied again (a part kept by a stopped download is still resumed, as get
// does); with -c a file already whole at the target (same size) is skipped
// and a shorter one is continued. Names that cannot be copied safely are
// reported and left out; the rest goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vossik_engine.h"

namespace trelvo::cli {

constexpr int kMirrorDefaultConnections = 2;

struct MirrorRequest {
  bool upload = false;                          // -R
  bool resume = false;                          // -c
  int connections = kMirrorDefaultConnections;  // -P N, 1..10
  std::string from;
  std::string to;  // empty: the source's name in the target's current folder
};

// The words after "mirror"; nothing, with the reason in `error`, when they
// do not make a mirror.
std::optional<MirrorRequest> ReadMirrorWords(const std::vector<std::string>& words,
                                             std::string& error);

// The session the mirror starts from, and where it reports.
struct MirrorContext {
  VossikEngine* engine = nullptr;  // the session's engine; workers copy its settings
  FtpHandle handle = 0;
  int hostType = 0;
  char separator = '/';
  std::function<void(std::string_view text)> output;  // standard output
  std::function<void(std::string_view line)> note;    // one line for standard error
  std::function<void()> pump;                         // lets Ctrl+C through
  bool keepTimes = true;                              // the session's `set keep-times`
  // Set by Ctrl+C: no further folder is walked or made, running files stop.
  std::int32_t* stop = nullptr;
};

// True when every file of the tree was copied (none failed or was refused).
bool RunMirror(const MirrorRequest& request, const MirrorContext& context);

}  // namespace trelvo::cli
