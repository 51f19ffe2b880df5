/* Brennal: a SOCKS5 client (RFC 1928, RFC 1929 username/password).
 *
 * fw_open makes a session that reports socket events to `window` as
 * `message`, like an async-select registration of the socket would.
 * fw_connect connects through the firewall named in the request to its
 * target host and port, with credentials when the request carries them. */
#ifndef TRELVO_BRENNAL_H
#define TRELVO_BRENNAL_H

#include <stdint.h>

#include "msgwin/msgwin.h"
#include "telnet/firewall_request.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A session value, 0 on failure. */
intptr_t fw_open(mw_window window, unsigned message);
/* 0 or more on success, negative on failure. */
int fw_connect(intptr_t session, struct FirewallRequest* request);
/* The connected socket, or -1. */
int fw_get_socket(intptr_t session);
/* Ends the session and closes its socket. */
void fw_close(intptr_t session);

#ifdef __cplusplus
}
#endif

#endif
