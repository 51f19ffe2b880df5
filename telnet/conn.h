// The connection record, the connection table and the last error.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include "telnet/qelnar.h"

namespace qelnar {

// Telnet codes (RFC 854, RFC 1091).
enum : unsigned char {
  kIAC = 255,
  kDONT = 254,
  kDO = 253,
  kWONT = 252,
  kWILL = 251,
  kSB = 250,
  kAO = 245,
  kDM = 242,
  kSE = 240,
};
enum : int { kOptBinary = 0, kOptEcho = 1, kOptSuppressGoAhead = 3, kOptTerminalType = 24 };
constexpr int kOptionCount = 32;
constexpr unsigned char kTerminalTypeIs = 0;

// Socket events from msgwin and from the firewall library reach a
// connection's own window as this message.
constexpr unsigned TNET_NOTIFY = MW_USER + 100;

// Notification reasons posted to the caller's window.
enum : intptr_t { kReasonData = 0, kReasonClosed = 1, kReasonError = 3, kReasonUrgent = 4 };

struct tnet_conn;

// How a connection's bytes reach the peer. The protocol state machine and the
// exported senders and receivers move bytes only through it: a plain socket
// by default; tests stand in a recorder, and an encrypting layer can sit here
// without the protocol state machine knowing. Both calls take MSG_OOB and MSG_PEEK
// as flags, never block, and return the bytes moved, or -1 with errno set
// (EAGAIN when nothing can move now).
struct tnet_transport {
  ssize_t (*send)(tnet_conn* conn, const unsigned char* bytes, size_t count, int flags);
  ssize_t (*recv)(tnet_conn* conn, unsigned char* buffer, size_t size, int flags);
  void* context;  // the transport's own state
};

struct tnet_conn {
  tnet_handle handle;
  int32_t state;                  // receive machine: 0 or 250..255
  uint8_t options[kOptionCount];  // per-option state bits
  int socket;
  mw_window notify_window;  // our own window for socket events
  mw_window caller_window;  // 0: no notifications
  unsigned caller_message;
  tnet_callback callback;  // may be null
  unsigned char* cmd_buf;
  int32_t buf_size;
  int32_t buf_count;
  int64_t buf_dropped;  // bytes of this command beyond the buffer
  char term_type[40];
  int32_t timeout;  // seconds: linger on close, send time limit
  uint32_t no_oob_inline;
  uint32_t firewall;  // 1: opened through the firewall library
  intptr_t fw_session;
  tnet_transport transport;
  // A caller's layer installed with tnet_set_transport.
  tnet_io_send layer_send;
  tnet_io_recv layer_recv;
};

// The last error that tnet_error reports, the calling thread's own; set by
// failures only.
void set_last_error(int value);
int last_error();

// The table is sized from the settings when the library is loaded. Its
// functions may be called from any thread.
bool conn_table_init(int max_connections);
void conn_table_free();

bool insrt_conn_arr(tnet_conn* conn);
// The record of the connection on `socket`, or null.
tnet_conn* find_conn_arr(int socket);
void del_conn_arr(int socket);
// -1 for a null or unknown handle, else its table index.
int check_handle(tnet_handle handle);

// A fresh handle value: never reused while the library is loaded.
tnet_handle next_handle();

// check_handle plus the failure convention: null (and last error -1) when invalid.
tnet_conn* lookup(tnet_handle handle);

}  // namespace qelnar
