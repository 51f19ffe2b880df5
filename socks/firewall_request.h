/* The packed record describing a connection through the SOCKS firewall.
 * The program fills it and hands it to the FTP engine's firewall open, the
 * engine hands it to the telnet library, which passes it to the firewall
 * library. The target port is its last field: callers allocate exactly this
 * much. Read its fields by name (offsetof), never at fixed byte offsets: the
 * pointer fields follow this build's pointer width. The firewall's own login
 * is not part of it (fw_set_credentials in brennal.h). */
#ifndef TRELVO_FIREWALL_REQUEST_H
#define TRELVO_FIREWALL_REQUEST_H

#include <stdint.h>

#pragma pack(push, 1)
struct FirewallRequest {
  char* replyText;          /* a two-byte text buffer preset to "0" */
  uint8_t firstFlag;        /* 1 */
  uint8_t secondFlag;       /* 1 */
  int32_t reserved;         /* 0 */
  const char* firewallHost; /* the SOCKS5 server */
  const char* targetHost;   /* the host to reach through it */
  uint16_t firewallPort;
  uint16_t targetPort;
};
#pragma pack(pop)

#endif
