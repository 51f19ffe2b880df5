/* Qelnar: telnet-protocol connections (RFC 854), each used by the thread that opened it.
 *
 * The library opens a TCP connection (directly, or through a SOCKS5 firewall
 * with the tnet_fw_ functions), answers the peer's Telnet commands and
 * option negotiation by itself, and hands the caller only the data bytes.
 *
 * Handles. Every function but tnet_error and tnet_upcall takes a connection
 * handle from an open function. A null handle, a closed one or any other
 * value fails at once (-1, or 0 for tnet_local_addr) and sets the last error
 * to -1. A handle stays valid until exactly one tnet_close or tnet_abort.
 *
 * Errors. Failures return -1 (a null handle from the open functions, 0 from
 * tnet_local_addr) and keep the cause in the calling thread's value that
 * tnet_error returns (like errno): a TNET_ERR_ value below, an errno value
 * of the failed receive or send, or -1. A success never resets it.
 *
 * Notifications. The caller names a window of the message-window layer
 * (msgwin/msgwin.h) and a message number at open; the library posts that
 * message to the window, with wparam = the handle and lparam = the reason:
 *   0                  data can be read (call tnet_read or tnet_getc);
 *   1                  the peer closed the connection (also after tnet_close);
 *   3                  the connection ended with an error (also after tnet_abort);
 *   4                  urgent (out-of-band) data arrived;
 *   option * 65536 + 8 the negotiated state of option 0..31 changed.
 * The messages are delivered by mw_pump on the thread that opened the
 * connection; a null window means no notifications.
 *
 * Threads. A connection belongs to the thread that opened it: call the
 * functions for it, and pump its messages, on that thread. Several threads
 * may each open and use connections of their own at the same time: the
 * connection table and the debug log are shared safely, and the last error
 * is each thread's own.
 *
 * Settings (MaxConnections, default 16; Timeout in seconds, default 20;
 * BufferSize, default 1024; DebugLevel, default 0) are read once from the
 * Morquin settings file ($XDG_CONFIG_HOME/Kalvenor/Morquin.ini), section
 * [DLLS\\Oskir]. Link with -lQelnar -ltrelvo_msgwin (pkg-config qelnar). */
#ifndef TRELVO_QELNAR_H
#define TRELVO_QELNAR_H

#include <stddef.h>
#include <stdint.h>

#include "msgwin/msgwin.h"
#include "socks/firewall_request.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t tnet_handle; /* 0: none */
/* The caller's command callback: (handle, collected command bytes, count);
 * non-zero means handled, so the library skips its own reaction. */
typedef int (*tnet_callback)(tnet_handle handle, unsigned char* bytes, int count);

/* Last-error values besides socket error codes (errno values here). */
#define TNET_ERR_STARTUP 1001
#define TNET_ERR_NOMEM 1002
#define TNET_ERR_HOSTNAME 1003
#define TNET_ERR_SOCKET 1004
#define TNET_ERR_BIND 1005
#define TNET_ERR_CONNECT 1006
#define TNET_ERR_SELECT 1007
#define TNET_ERR_TABLE_FULL 1008
#define TNET_ERR_OOBINLINE 1009

/* Connects to `host` (a name or an address) at `port` (0: the "telnet"
 * service's port, or 23) and returns the new connection's handle, or 0 (see
 * tnet_error). `term_type` (at most 39 characters) answers a peer's
 * terminal-type request. Notifications go to `window` as `message`. Uses the
 * settings' time-out and buffer size, takes urgent data inline and installs
 * no command callback (tnet_x_open chooses these). */
tnet_handle tnet_open(mw_window window, const char* host, unsigned port, const char* term_type,
                      unsigned message);
/* Ends the connection in an orderly way (waiting up to the time-out for
 * unsent data) and frees its handle; posts reason 1. 0, or -1. */
int tnet_close(tnet_handle h);
/* Ends the connection at once (unsent data is dropped) and frees its
 * handle; posts reason 3. 0, or -1. */
int tnet_abort(tnet_handle h);
/* The next data byte (0..255), the Telnet commands before it handled, or -1
 * when none can be read now, the connection ended or the receive failed
 * (tnet_error: an errno value such as EAGAIN, or -1 at the end). */
int tnet_getc(tnet_handle h);
/* Sends the low 8 bits of `c` as they are: 1 when sent, 0 when not; -1 for
 * an invalid handle. A 255 is not doubled (see tnet_write). */
int tnet_putc(tnet_handle h, int c);
/* Sends `length` bytes of `data` AS THEY ARE and returns how many were sent
 * (waiting up to the time-out for room), or -1 for an invalid handle. The
 * library does not escape the Telnet IAC byte in the caller's data: a caller
 * whose data may hold the byte 255 must double every 255 itself (send 255
 * 255), as RFC 854 asks; an undoubled 255 is read by the peer as the start
 * of a Telnet command, and it and the byte after it are lost. */
int tnet_write(tnet_handle h, const char* data, int length);
/* Moves up to `size` data bytes into `buffer` and returns how many (0 when
 * nothing is waiting); Telnet commands and negotiation in the stream are
 * handled on the way and never stored. -1 when the connection ended or the
 * receive failed. */
int tnet_read(tnet_handle h, char* buffer, int size);
/* Asks the peer to stop echoing (DONT ECHO), so the caller echoes locally.
 * 1 when the request went out or was in effect already, 0 when it could not
 * be sent, -1 for an invalid handle. */
int tnet_local(tnet_handle h);
/* Asks the peer to echo (DO ECHO). 1 when the request went out or was in
 * effect already, 0 when it could not be sent, -1 for an invalid handle. */
int tnet_remote(tnet_handle h);
/* Waits up to `seconds` for data and returns how many bytes are waiting to
 * be read (0 or more); -1 for an invalid handle. */
int tnet_status(tnet_handle h, int seconds);
/* Asks for (on non-zero) or leaves (0) binary transmission (RFC 856) in both
 * directions (DO and WILL, or DONT and WONT). 1 when the requests went out
 * or were in effect already, 0 when one could not be sent, -1 for an invalid
 * handle. */
int tnet_binary(tnet_handle h, int on);
/* tnet_open with its choices: `timeout` in seconds (connect, close linger and
 * send limit), `buffer_size` of the Telnet command buffer (128..8192),
 * `no_oob_inline` non-zero to receive urgent data apart (tnet_oob_read), and
 * `callback` (may be null), shown each Telnet command before the library
 * reacts to it. */
tnet_handle tnet_x_open(mw_window window, const char* host, unsigned port, const char* term_type,
                        unsigned message, int timeout, int buffer_size, int no_oob_inline,
                        tnet_callback callback);
/* Sends `length` bytes as urgent (out-of-band) data, as they are; the number
 * sent, or -1 for an invalid handle. */
int tnet_oob_write(tnet_handle h, const char* data, int length);
/* Moves up to `size` urgent data bytes into `buffer`: how many, 0 when the
 * receive failed, -1 for an invalid handle. */
int tnet_oob_read(tnet_handle h, char* buffer, int size);
/* 1 when urgent data is waiting, 0 when not, -1 for an invalid handle. */
int tnet_oob_status(tnet_handle h);
/* The cause of the calling thread's last failure (see above); 0 when
 * nothing has failed on it yet. */
int tnet_error(void);
/* The negotiation state of Telnet option `option` (0..31) on this
 * connection; -1 for a larger option or an invalid handle. */
int tnet_option_status(tnet_handle h, int option);
/* The connection's local IPv4 address in host byte order; 0 for an IPv6
 * connection, on failure or for an invalid handle. */
unsigned long tnet_local_addr(tnet_handle h);
/* tnet_open through a SOCKS5 firewall: the firewall's and the target's
 * host and port come from `request` (socks/firewall_request.h), which the
 * caller keeps until the call returns. */
tnet_handle tnet_fw_open(mw_window window, const char* term_type, unsigned message,
                         struct FirewallRequest* request);
/* tnet_x_open through a SOCKS5 firewall, as tnet_fw_open. */
tnet_handle tnet_fw_x_open(mw_window window, const char* term_type, unsigned message, int timeout,
                           int buffer_size, int no_oob_inline, tnet_callback callback,
                           struct FirewallRequest* request);
/* An encrypting layer under the telnet protocol: once installed, every byte
   of the connection moves through `send` and `recv` (given the connection's
   socket) instead of the socket itself. Both never block and return the bytes
   moved, or -1 with errno set (EAGAIN when nothing can move now). The caller
   keeps `context` alive until the connection is closed. 0, or -1. */
typedef long (*tnet_io_send)(void* context, int socket, const unsigned char* bytes, size_t count,
                             int flags);
typedef long (*tnet_io_recv)(void* context, int socket, unsigned char* buffer, size_t size,
                             int flags);
int tnet_set_transport(tnet_handle h, tnet_io_send send, tnet_io_recv recv, void* context);
/* The connection's socket (for the layer's handshake), or -1. */
int tnet_socket(tnet_handle h);
/* The procedure of the library's invisible windows; not called by callers. */
intptr_t tnet_upcall(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam);

#ifdef __cplusplus
}
#endif

#endif
