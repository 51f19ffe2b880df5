/* Brennal: a SOCKS5 client (RFC 1928, RFC 1929 username/password).
 *
 * fw_open makes a session that reports socket events to `window` as
 * `message`, like an async-select registration of the socket would.
 * fw_connect connects through the firewall named in the request to its
 * target host and port, logging in to the firewall when credentials were
 * registered for it with fw_set_credentials. */
#ifndef TRELVO_BRENNAL_H
#define TRELVO_BRENNAL_H

#include <stdint.h>

#include "msgwin/msgwin.h"
#include "socks/firewall_request.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Why fw_connect failed. */
#define FW_ERR_ARGUMENT (-1) /* unknown or already connected session, bad request */
#define FW_ERR_RESOLVE (-2)  /* the firewall's host name did not resolve */
#define FW_ERR_CONNECT (-3)  /* the firewall refused or could not be reached */
#define FW_ERR_TIMEOUT (-4)  /* connecting and negotiating took longer than the time-out */
#define FW_ERR_AUTH (-5)     /* no acceptable method, or the credentials were rejected */
#define FW_ERR_REPLY (-6)    /* the firewall could not reach the target (its reply code is kept) */
#define FW_ERR_PROTOCOL (-7) /* the firewall broke off or answered out of protocol */
#define FW_ERR_SELECT (-8)   /* the socket's events could not be registered */

/* Registers the login for the firewall at firewallHost:firewallPort (the
 * host exactly as requests will name it), used by every later fw_connect
 * through that firewall; an empty or null user withdraws it. 0, or
 * FW_ERR_ARGUMENT for a missing host or port or a user name or password
 * longer than 255 bytes. */
int fw_set_credentials(const char* firewallHost, unsigned firewallPort, const char* user,
                       const char* password);
/* A session value, 0 on failure (`window` is 0 or an existing window). */
intptr_t fw_open(mw_window window, unsigned message);
/* 0 or more on success, negative on failure (FW_ERR_*). The firewall's reply
 * code is written into request->replyText as one digit when it is 0 to 9; the
 * text is left alone when no reply came. Once connected, the socket reports
 * read, out-of-band and close events to the session's window and message
 * (when the window is not 0); it is non-blocking either way. Credentials are
 * sent only to the firewall and are never logged. Only the fields of the
 * request record are read: nothing past its target port. */
int fw_connect(intptr_t session, struct FirewallRequest* request);
/* The time-out of a whole fw_connect, in milliseconds, for the process;
 * 0 goes back to the default: $BRENNAL_TIMEOUT_MS when set, else 20 seconds. */
void fw_set_timeout_ms(unsigned ms);
/* The connected socket, or -1. */
int fw_get_socket(intptr_t session);
/* Ends the session and closes its socket. */
void fw_close(intptr_t session);

#ifdef __cplusplus
}
#endif

#endif
