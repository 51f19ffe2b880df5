// Turning a connection request into a logged-in remote session in the
// current section of the active tree: parameters from a saved profile or the
// Connect dialog, a direct or SOCKS firewall open, login with its retries,
// the server type, the starting folder; and the engine's connection events.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine_interface/ftp_engine.h"
#include "session/connect_prompts.h"

namespace trelvo {

constexpr int kConnectFailed = 0;
constexpr int kConnected = 1;
constexpr int kConnectCancelled = 2;

// What the connection manager keeps beyond App(); its dialogs are seams
// (app/seams.h).
struct ConnectionManagerState {
  // One per tree: the next connect of that tree shows the Connect dialog
  // instead of opening the named profile (set by the Connect command).
  std::array<int, 2> connectRequest{0, 0};
  // The network trace is on (session/network_trace.h).
  bool traceOpen = false;
  // Why the last ConnectSection could not open its connection, to follow
  // the connection's name in "Unable to connect to host :": " (Connection
  // refused)", with " port 21" before it when the name shows no port. Empty
  // when it failed after opening, or was cancelled.
  std::string openFailure;
};
ConnectionManagerState& ConnectionManager();
void ResetConnectionManager();

// kConnected, kConnectFailed (the caller shows "Unable to connect to host :"
// with the host name and openFailure) or kConnectCancelled.
int ConnectSection(std::optional<std::string_view> connectionName);

// " (Connection refused)": the engine's reason for the open that failed last
// when it can tell one, after " port 21" when the port is 21 (a connection's
// name shows any other port itself).
std::string OpenFailureText(int port);

// The engine's event callback: 1 when the event was handled.
int HandleConnectionEvent(FtpHandle handle, int reason);

// Run by the tree pane right after ConnectSection connected: lists the new
// section and, for UNIX, checks that the listing looks like one. 1 when the
// connection stands; 0 after the session was closed.
int CheckConnectedSection();

// The host type a SYST reply names; -1 when the word is unknown and a probe
// listing must decide.
int HostTypeFromSystReply(std::string_view reply);

}  // namespace trelvo
