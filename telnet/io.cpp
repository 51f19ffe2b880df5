// Sending, receiving and the status questions of an open connection.
#include <errno.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "telnet/conn.h"
#include "telnet/debug_log.h"
#include "telnet/protocol.h"
#include "telnet/transport.h"

namespace qelnar {
namespace {

// Passes received bytes through the protocol state machine and keeps the data
// bytes, in order, at the front of the same buffer. Returns their count.
int keep_data(tnet_conn* conn, unsigned char* bytes, int count) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (process_byte(conn, bytes[i]) == kByteData) bytes[kept++] = bytes[i];
  }
  return kept;
}

ssize_t receive(tnet_conn* conn, void* buffer, size_t size, int flags) {
  return conn->transport.recv(conn, static_cast<unsigned char*>(buffer), size, flags);
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// tnet_write and tnet_oob_write. The counts of a PASS or ACCT line are not
// logged: they would tell the password's length.
int write_logged(tnet_handle h, const char* name, const char* data, int length, int flags) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  if (data == nullptr || length < 0) length = 0;
  auto* bytes = reinterpret_cast<const unsigned char*>(data);
  bool secret = log_enabled(3) && is_secret_send(bytes, length);
  if (secret)
    tnet_log(3, h, "%s: writing **** bytes\r\n", name);
  else
    tnet_log(3, h, "%s: writing %d bytes\r\n", name, length);
  int sent = send_response(conn, bytes, length, flags);
  if (secret)
    tnet_log(3, h, "%s: **** bytes written\r\n", name);
  else
    tnet_log(3, h, "%s: %d bytes written\r\n", name, sent);
  return sent;
}

}  // namespace
}  // namespace qelnar

using namespace qelnar;

extern "C" {

int tnet_putc(tnet_handle h, int c) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  unsigned char byte = static_cast<unsigned char>(c);
  tnet_log(3, h, "tnet_putc: [%#x]\r\n", byte);
  int sent = send_response(conn, &byte, 1, kSendNormal);
  tnet_log(3, h, "tnet_putc: returning %d\r\n", sent);
  return sent;
}

int tnet_write(tnet_handle h, const char* data, int length) {
  return write_logged(h, "tnet_write", data, length, kSendNormal);
}

int tnet_oob_write(tnet_handle h, const char* data, int length) {
  return write_logged(h, "tnet_oob_write", data, length, kSendUrgent);
}

int tnet_getc(tnet_handle h) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  tnet_log(3, h, "tnet_getc: getting a character\r\n");
  for (;;) {
    unsigned char byte;
    ssize_t n = receive(conn, &byte, 1, 0);
    if (n <= 0) {
      // The end of the connection has no socket error of its own.
      int error = n < 0 ? errno : -1;
      set_last_error(error);
      tnet_log(1, h, "tnet_getc: recv failed (%d)\r\n", error);
      return -1;
    }
    if (process_byte(conn, byte) == kByteData) {
      tnet_log(3, h, "tnet_getc: returning [%#x]\r\n", byte);
      return byte;
    }
  }
}

int tnet_read(tnet_handle h, char* buffer, int size) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  tnet_log(3, h, "tnet_read: read %d bytes\r\n", size);
  if (buffer == nullptr || size <= 0) return 0;
  ssize_t n = receive(conn, buffer, static_cast<size_t>(size), 0);
  if (n < 0) {
    int error = errno;
    set_last_error(error);
    tnet_log(1, h, "tnet_read: recv() failed (%d)\r\n", error);
    if (would_block(error)) return 0;
    set_last_error(-1);
    return -1;
  }
  if (n == 0) {
    set_last_error(-1);
    return -1;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(buffer);
  int kept = keep_data(conn, bytes, static_cast<int>(n));
  tnet_log(2, h, "tnet_read: %d bytes read\r\n", kept);
  tnet_dump(4, bytes, kept);
  return kept;
}

int tnet_oob_read(tnet_handle h, char* buffer, int size) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  tnet_log(3, h, "tnet_oob_read: reading %d bytes\r\n", size);
  if (buffer == nullptr || size <= 0) return 0;
  ssize_t n = receive(conn, buffer, static_cast<size_t>(size), MSG_OOB);
  if (n < 0) {
    set_last_error(errno);
    tnet_log(1, h, "tnet_oob_read: recv() failed (%d)\r\n", errno);
    return 0;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(buffer);
  int kept = keep_data(conn, bytes, static_cast<int>(n));
  tnet_log(2, h, "tnet_oob_read: %d bytes read\r\n", kept);
  tnet_dump(4, bytes, kept);
  return kept;
}

int tnet_status(tnet_handle h, int seconds) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  tnet_log(3, h, "tnet_status: timeout after %d seconds\r\n", seconds);
  // poll rather than select: a socket numbered above FD_SETSIZE would not fit an fd_set.
  pollfd p{conn->socket, POLLIN, 0};
  int wait_ms = seconds <= 0 ? 0 : (seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000);
  int result = 0;
  int error = 0;
  int ready = poll(&p, 1, wait_ms);
  if (ready < 0) {
    error = errno;
  } else if (ready > 0) {
    int waiting = 0;
    if (ioctl(conn->socket, FIONREAD, &waiting) == 0)
      result = waiting;
    else
      error = errno;
  }
  tnet_log(3, h, "tnet_status: returning %d (%d)\r\n", result, error);
  return result;
}

// Whether urgent data waits: with urgent data inline, the next byte to read
// is the urgent one; otherwise the urgent byte can be peeked at.
int tnet_oob_status(tnet_handle h) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  if (conn->no_oob_inline == 0) {
    int at_mark = 0;
    return ioctl(conn->socket, SIOCATMARK, &at_mark) == 0 && at_mark ? 1 : 0;
  }
  char byte;
  return receive(conn, &byte, 1, MSG_OOB | MSG_PEEK) == 1 ? 1 : 0;
}

// IPv4 only: a connection over IPv6 has no answer here.
unsigned long tnet_local_addr(tnet_handle h) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return 0;
  tnet_log(3, h, "tnet_local_addr:\r\n");
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  unsigned long address = 0;
  if (getsockname(conn->socket, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
      local.ss_family == AF_INET)
    address = ntohl(reinterpret_cast<sockaddr_in*>(&local)->sin_addr.s_addr);
  tnet_log(3, h, "tnet_local_addr: returning %#lx\r\n", address);
  return address;
}
}
