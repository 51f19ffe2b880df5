// The telnet protocol state machine: every received byte passes through
// process_byte, which separates data from commands, offers each collected
// command to the caller's callback and otherwise answers option negotiation
// (RFC 855), the terminal-type request (RFC 1091) and Abort Output itself.
#pragma once

#include "telnet/conn.h"

namespace qelnar {

// Option state bits.
enum : uint8_t {
  kLocalEnabled = 1,
  kRemoteEnabled = 2,
  kLocalWanted = 4,
  kRemoteWanted = 8,
  kLocalAccept = 16,
  kRemoteAccept = 32,
};

constexpr int kByteConsumed = 1;
constexpr int kByteData = 2;

// Option states of a new connection: the peer may echo and suppress
// go-ahead, and we tell our terminal type when asked.
void init_option_states(tnet_conn* conn);

// 2 for a data byte for the caller, 1 for a byte of the protocol.
int process_byte(tnet_conn* conn, unsigned char byte);
// Offers the collected command to the callback and empties the buffer.
int process_cmd(tnet_conn* conn);

// Requests by this side: 0 for an option of 32 or above or a failed send, else 1.
int send_option_do(tnet_conn* conn, int option);
int send_option_dont(tnet_conn* conn, int option);
int send_option_will(tnet_conn* conn, int option);
int send_option_wont(tnet_conn* conn, int option);

// Reactions to the peer's negotiation.
void process_option_do(tnet_conn* conn, int option);
void process_option_dont(tnet_conn* conn, int option);
void process_option_will(tnet_conn* conn, int option);
void process_option_wont(tnet_conn* conn, int option);

}  // namespace qelnar
