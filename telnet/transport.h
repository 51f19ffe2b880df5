// The socket side of a connection: the plain socket transport, sending,
// and the library's own windows.
#pragma once

#include "telnet/conn.h"

namespace qelnar {

constexpr int kSendNormal = 0;
constexpr int kSendUrgent = 1;

// Whether a send is an FTP PASS or ACCT line, which the log masks.
bool is_secret_send(const unsigned char* bytes, int count);

// Moves bytes through the connection's socket itself.
tnet_transport plain_socket_transport();

// Sends all `count` bytes unless a send fails or the connection's time-out
// runs out; returns the number of bytes sent.
int send_response(tnet_conn* conn, const unsigned char* bytes, int count, int flags);

// Posts the caller's message for this connection, when it has a caller window.
void notify_caller(tnet_conn* conn, intptr_t reason);

mw_window tnet_create_window();

}  // namespace qelnar
