/* Qelnar: telnet-protocol connections (RFC 854) for one calling thread.
 *
 * Every function but tnet_error and tnet_upcall takes a connection handle
 * from an open function. Failures return -1 (or a null handle, or 0 for
 * tnet_local_addr) and keep the cause in the value tnet_error returns.
 * Notifications are posted to the caller's window (msgwin) as the caller's
 * message with wparam = the handle and lparam = the reason:
 * 0 data, 1 closed, 3 ended with an error, 4 urgent data,
 * option * 65536 + 8 an option changed state. */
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

tnet_handle tnet_open(mw_window window, const char* host, unsigned port, const char* term_type,
                      unsigned message);
int tnet_close(tnet_handle h);
int tnet_abort(tnet_handle h);
int tnet_getc(tnet_handle h);
int tnet_putc(tnet_handle h, int c);
int tnet_write(tnet_handle h, const char* data, int length);
int tnet_read(tnet_handle h, char* buffer, int size);
int tnet_local(tnet_handle h);
int tnet_remote(tnet_handle h);
int tnet_status(tnet_handle h, int seconds);
int tnet_binary(tnet_handle h, int on);
tnet_handle tnet_x_open(mw_window window, const char* host, unsigned port, const char* term_type,
                        unsigned message, int timeout, int buffer_size, int no_oob_inline,
                        tnet_callback callback);
int tnet_oob_write(tnet_handle h, const char* data, int length);
int tnet_oob_read(tnet_handle h, char* buffer, int size);
int tnet_oob_status(tnet_handle h);
int tnet_error(void);
int tnet_option_status(tnet_handle h, int option);
unsigned long tnet_local_addr(tnet_handle h);
tnet_handle tnet_fw_open(mw_window window, const char* term_type, unsigned message,
                         struct FirewallRequest* request);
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
