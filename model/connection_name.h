// How the program names a connection wherever it shows one: the tree's
// header line, the host lists of the Disconnect, Upload and command-line
// dialogs, message texts and captions, the title and the trace. Two sessions
// to one server, or one protected and one not, read differently.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

// What marks a session protected by TLS, in front of its name. Plain text,
// so that every font shows it and a screen reader reads it.
inline constexpr std::string_view kTlsMark = "[TLS] ";

// "user@host", then ":port" unless the port is 21, with kTlsMark in front
// for a TLS session. An empty user is "anonymous" (the login the program
// then makes); a host holding ':' (an IPv6 address) is put in brackets.
std::string ConnectionName(std::string_view user, std::string_view host, int port, bool tls);

// What the status bar adds to "Connected to host :" and the name: " (" +
// the TLS version the session negotiated + ")", or " (not encrypted)" when
// it has none.
std::string ProtectionNote(std::string_view tlsVersion);

}  // namespace trelvo
