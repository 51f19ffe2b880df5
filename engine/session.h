// What the engine keeps per session, and per data connection.
#pragma once

#include <chrono>
#include <string>

#include "engine/control_connection.h"
#include "engine/data_address.h"
#include "engine/data_connection.h"
#include "session/ftp_engine.h"

namespace trelvo::vossik {

struct Session {
  FtpHandle handle = 0;
  ControlConnection control;
  // The server's control address: data connections go there in passive mode,
  // and active mode listens on the local address that reaches it.
  SocketAddress peer;
  bool lost = false;        // the control connection is gone
  int busy = 0;             // calls running on this session (nested through hooks)
  bool abortRequested = false;
  int type = kTypeAscii;    // what the server was last told with TYPE
  bool passiveOnly = false;
  bool noEpsv = false;      // refused once: not asked again
  bool noEprt = false;
  bool noPassive = false;   // PASV and EPSV refused: active from now on
  Clock::time_point lastUse = Clock::now();
  FtpEventCallback event = nullptr;
  void* eventContext = nullptr;
};

// One data connection in the making or in use.
struct DataChannel {
  Socket socket;    // the connection
  Socket listener;  // active mode: waiting for the server to connect
};

// Counts a running call on a session for as long as it lives.
class BusyScope {
 public:
  explicit BusyScope(Session& s) : s_(s) { ++s_.busy; }
  ~BusyScope() {
    --s_.busy;
    s_.lastUse = Clock::now();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Session& s_;
};

}  // namespace trelvo::vossik
