// Ending a connection gracefully (close) or with a reset (abort).
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "socks/brennal.h"
#include "telnet/conn.h"
#include "telnet/debug_log.h"
#include "telnet/transport.h"

namespace qelnar {
namespace {

int end_connection(tnet_handle h, bool abort) {
  const char* name = abort ? "tnet_abort" : "tnet_close";
  tnet_log(
      3, h,
      abort ? "tnet_abort: aborting the connection\r\n" : "tnet_close: closing connection\r\n");
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;

  int fd = conn->socket;
  if (conn->firewall) {
    fw_close(conn->fw_session);
  } else {
    if (mw_async_select(fd, conn->notify_window, 0, 0) != 0)
      tnet_log(1, h, "%s: cancelling socket events failed (%d)\r\n", name, errno);
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
      tnet_log(1, h, "%s: blocking mode failed (%d)\r\n", name, errno);
    // A close lingers up to the time-out so queued data still goes out; with
    // no time-out it closes in the background rather than resetting, which
    // would throw queued data away. An abort resets at once.
    linger lin{abort || conn->timeout > 0 ? 1 : 0, abort ? 0 : conn->timeout};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &lin, sizeof lin) != 0)
      tnet_log(1, h, "%s: setsockopt() failed (%d)\r\n", name, errno);
    if (close(fd) != 0) tnet_log(1, h, "%s: closesocket() failed (%d)\r\n", name, errno);
  }
  notify_caller(conn, abort ? kReasonError : kReasonClosed);
  del_conn_arr(fd);
  free(conn->cmd_buf);
  mw_destroy_window(conn->notify_window);
  free(conn);
  tnet_log(3, h,
           abort ? "tnet_abort: connection aborted\r\n" : "tnet_close: connection closed\r\n");
  return 0;
}

}  // namespace
}  // namespace qelnar

extern "C" {

int tnet_close(tnet_handle h) { return qelnar::end_connection(h, false); }
int tnet_abort(tnet_handle h) { return qelnar::end_connection(h, true); }
}
