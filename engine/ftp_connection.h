// What the engine keeps per connection to a server, and per data connection.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "engine/control_connection.h"
#include "engine/data_address.h"
#include "engine/data_connection.h"
#include "engine/outcome.h"
#include "engine/tls.h"
#include "engine_interface/ftp_engine.h"

namespace trelvo::vossik {

// How the next data connection is asked for; each mode falls back to the
// next one when the server refuses it for good (a 5yz reply): EPSV, then
// PASV (IPv4 only), then, unless passive mode is compulsory, EPRT, then
// PORT (IPv4 only).
enum class DataMode { kEpsv, kPasv, kEprt, kPort };

constexpr bool IsPassive(DataMode mode) {
  return mode == DataMode::kEpsv || mode == DataMode::kPasv;
}

struct FtpConnection {
  FtpHandle handle = 0;
  // Declared before the control connection, which moves its bytes through
  // it, so that it outlives it.
  std::unique_ptr<TlsStream> tls;
  ControlConnection control;
  std::string host;  // as given: the name the certificate must carry
  int tlsMode = 0;   // TlsMode of the engine, as a number
  int port = 0;      // the server's control port
  bool throughFirewall = false;
  // The login as sent, so more connections can log in alike (sessionLogin).
  std::string user;
  std::string password;
  std::string account;
  bool protectData = false;  // PROT P accepted
  // The steps after a login (PROT, FEAT, OPTS UTF8) were taken.
  bool loginFinished = false;
  std::set<std::string> features;  // what FEAT listed after the login
  ServerFeatures offered;          // the same, read as capabilities
  // The server's control address: data connections go there in passive mode,
  // and active mode listens on the local address that reaches it (and takes
  // data connections from it only).
  SocketAddress peer;
  bool lost = false;                             // the control connection is gone
  FailureCause lostCause = FailureCause::kNone;  // why it went
  int busy = 0;  // calls running on this connection (nested through hooks)
  bool abortRequested = false;
  int type = kTypeAscii;  // what the server was last told with TYPE
  // `type` was told and nothing sent as typed since (ftp_quote) can have
  // changed it: asking for it again sends nothing.
  bool typeHeld = false;
  DataMode dataMode = DataMode::kEpsv;
  bool passiveOnly = false;  // no fall-back to active mode
  // The data loops' block buffer, kept from one transfer to the next (see
  // LentBuffer).
  std::vector<char> dataBuffer;
  Clock::time_point lastUse = Clock::now();
  FtpEventCallback event = nullptr;
  void* eventContext = nullptr;
};

// One data connection in the making or in use.
struct DataChannel {
  Socket socket;                   // the connection
  std::unique_ptr<TlsStream> tls;  // over `socket` when data are protected
  Socket listener;                 // active mode: waiting for the server to connect
};

// Counts a running call on a connection for as long as it lives.
class BusyScope {
 public:
  explicit BusyScope(FtpConnection& c) : c_(c) { ++c_.busy; }
  ~BusyScope() {
    --c_.busy;
    c_.lastUse = Clock::now();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  FtpConnection& c_;
};

}  // namespace trelvo::vossik
