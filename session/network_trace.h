// The network trace as the sessions feed it: while the trace is on, every
// remote host's session reports its control-connection dialogue to the
// trace pane (a seam, app/seams.h), each report tagged with the session and,
// while more than one session is open, with its connection's name.
#pragma once

#include <string>
#include <string_view>

#include "engine_interface/ftp_engine.h"

namespace trelvo {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // Bytes the engine reported for session `h`; `host` is the connection's
  // name while more than one session is open, else empty.
  virtual void traceText(FtpHandle h, std::string_view host, std::string_view bytes) = 0;
  // Empties the pane.
  virtual void clearTrace() = 0;
};

bool TraceOn();
// The Network Trace command: every connected remote host's session starts or
// stops reporting to the pane.
void SwitchTrace(bool on);
// A session was just opened for a remote host: while the trace is on, the
// pane is emptied and the session reports to it.
void TraceNewSession(FtpHandle h);
// The name that tags the reports of `h`: its section's display name while
// more than one session is open (one being made counts), else empty.
std::string TraceHostName(FtpHandle h);

}  // namespace trelvo
