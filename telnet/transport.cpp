/*
 * Sends bytes for a connection and passes socket events on to the caller's window. send_response
 * logs each send, hiding an FTP PASS or ACCT argument through secret_argument_at and dump_send. It
 * then calls conn->transport.send until every byte is out, a send fails, or the connection's
 * time-out runs out. A transport is a send function, a receive function and a context. The plain
 * one calls send and recv on the socket without blocking and retries on EINTR. tnet_set_transport
 * installs caller functions, reached through layer_send and layer_recv with the stored context.
 * tnet_upcall turns a TNET_NOTIFY event into a reason code for notify_caller.
 */
#include "telnet/transport.h"

#include <ctype.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include <string>

#include "telnet/debug_log.h"

namespace qelnar {
namespace {

// A monotonic clock, so a change of the wall clock cannot stretch or cut the send deadline.
int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Where the argument of an FTP PASS or ACCT command (any letter case, after
// any blanks) starts in a send; -1 for any other send. The FTP engine sends
// its passwords and accounts through here, and the log must not show them.
int secret_argument_at(const unsigned char* bytes, int count) {
  if (bytes == nullptr) return -1;
  int verb = 0;
  while (verb < count && is_blank(bytes[verb])) ++verb;
  // At least four bytes must follow the blanks, which also keeps the reads of the verb within the
  // send.
  if (count - verb < 4) return -1;
  char upper[4];
  for (int i = 0; i < 4; ++i) upper[i] = static_cast<char>(toupper(bytes[verb + i]));
  if (memcmp(upper, "PASS", 4) != 0 && memcmp(upper, "ACCT", 4) != 0) return -1;
  int end = verb + 4;
  // The verb must end at the end of the send, at a blank or at a line end, so "PASSWORD x" gives
  // -1. For "  pass hunter2\r\n" the verb starts at 2 and the result is 6.
  if (end < count && !is_blank(bytes[end]) && bytes[end] != '\r' && bytes[end] != '\n') return -1;
  return end;
}

// The dump of a send, with a password or account shown as "****".
void dump_send(int level, const unsigned char* bytes, int count) {
  int secret = secret_argument_at(bytes, count);
  if (secret < 0) {
    tnet_dump(level, bytes, count);
    return;
  }
  // Keeps the leading blanks and the verb, so "PASS hunter2\r\n" is logged as "PASS ****\r\n". The
  // CR LF is added back only if the send ended with one.
  std::string shown(reinterpret_cast<const char*>(bytes), static_cast<size_t>(secret));
  shown += " ****";
  if (count >= 2 && bytes[count - 2] == '\r' && bytes[count - 1] == '\n') shown += "\r\n";
  tnet_dump(level, reinterpret_cast<const unsigned char*>(shown.data()),
            static_cast<int>(shown.size()));
}

ssize_t socket_send(tnet_conn* conn, const unsigned char* bytes, size_t count, int flags) {
  ssize_t n;
  // MSG_NOSIGNAL: a peer that went away is an error result, not a signal.
  do {
    // MSG_DONTWAIT makes each call non-blocking whatever mode the socket is in, so all waiting
    // happens in send_response's loop.
    n = send(conn->socket, bytes, count, flags | MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t socket_recv(tnet_conn* conn, unsigned char* buffer, size_t size, int flags) {
  ssize_t n;
  do {
    n = recv(conn->socket, buffer, size, flags | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t layer_send(tnet_conn* conn, const unsigned char* bytes, size_t count, int flags) {
  // The caller's function gets the context that tnet_set_transport stored, together with the
  // socket.
  return conn->layer_send(conn->transport.context, conn->socket, bytes, count, flags);
}

ssize_t layer_recv(tnet_conn* conn, unsigned char* buffer, size_t size, int flags) {
  return conn->layer_recv(conn->transport.context, conn->socket, buffer, size, flags);
}

}  // namespace

bool is_secret_send(const unsigned char* bytes, int count) {
  return secret_argument_at(bytes, count) >= 0;
}

tnet_transport plain_socket_transport() { return {socket_send, socket_recv, nullptr}; }

int send_response(tnet_conn* conn, const unsigned char* bytes, int count, int flags) {
  // A send that starts with IAC logs at level 2 and any other at level 4. The masking check runs
  // only when that level is logged.
  int level = count > 0 && bytes[0] == kIAC ? 2 : 4;
  // A masked line's length would tell the password's length.
  bool secret = log_enabled(level) && is_secret_send(bytes, count);
  if (secret)
    tnet_log(level, conn->handle, "send_response: sending **** bytes, flag is %#x\r\n", flags);
  else
    tnet_log(level, conn->handle, "send_response: sending %d bytes, flag is %#x\r\n", count, flags);
  if (log_enabled(level)) dump_send(level, bytes, count);

  // The deadline is set once, so the time-out bounds the whole send and not each chunk. A time-out
  // of 20 gives 20000 ms.
  int64_t deadline = now_ms() + static_cast<int64_t>(conn->timeout) * 1000;
  // Only a flag equal to kSendUrgent sends out of band; any other value sends normally.
  int send_flags = flags == kSendUrgent ? MSG_OOB : 0;
  int sent = 0;
  while (sent < count) {
    ssize_t n =
        conn->transport.send(conn, bytes + sent, static_cast<size_t>(count - sent), send_flags);
    if (n >= 0) {
      sent += static_cast<int>(n);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      set_last_error(errno);
      tnet_log(1, conn->handle, "send_response: send failed (%d)\r\n", errno);
      break;
    }
    // The deadline is checked after each attempt, so at least one send is tried even with a zero
    // time-out. When time runs out, the bytes sent so far are returned.
    int64_t left = deadline - now_ms();
    if (left <= 0) break;
    if (sent < count && n < 0) {
      // Wait for room rather than spin while the peer catches up.
      pollfd p{conn->socket, POLLOUT, 0};
      // Each wait lasts at most 100 ms, or the time left, so the deadline is checked again at
      // least that often.
      poll(&p, 1, static_cast<int>(left > 100 ? 100 : left));
    }
  }
  if (secret)
    tnet_log(level, conn->handle, "send_response: **** bytes sent\r\n");
  else
    tnet_log(level, conn->handle, "send_response: %d bytes sent\r\n", sent);
  // A result below count means a failure or a time-out. The last error is set only for a failure.
  return sent;
}

void notify_caller(tnet_conn* conn, intptr_t reason) {
  // The handle goes as the message's word parameter and the reason as its long parameter.
  if (conn->caller_window == 0) return;
  tnet_log(2, conn->handle, "Posting Message (%#lx, %d, %#lx, %#lx)\r\n",
           static_cast<unsigned long>(conn->caller_window), static_cast<int>(conn->caller_message),
           static_cast<unsigned long>(conn->handle), static_cast<unsigned long>(reason));
  if (mw_post_message(conn->caller_window, conn->caller_message, conn->handle, reason) != 0)
    tnet_log(1, conn->handle, "notify_caller: the caller's window is gone\r\n");
}

// Socket events posted to this window reach tnet_upcall.
mw_window tnet_create_window() { return mw_create_window(tnet_upcall, nullptr); }

}  // namespace qelnar

using namespace qelnar;

extern "C" int tnet_set_transport(tnet_handle h, tnet_io_send send, tnet_io_recv recv,
                                  void* context) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  if (send == nullptr || recv == nullptr) {
    set_last_error(EINVAL);
    return -1;
  }
  // Replaces any earlier layer. From here on send_response sends through the caller's function, by
  // way of layer_send.
  conn->layer_send = send;
  conn->layer_recv = recv;
  conn->transport = {layer_send, layer_recv, context};
  tnet_log(2, h, "tnet_set_transport: layer installed\r\n");
  return 0;
}

extern "C" int tnet_socket(tnet_handle h) {
  tnet_conn* conn = lookup(h);
  return conn == nullptr ? -1 : conn->socket;
}

extern "C" intptr_t tnet_upcall(mw_window window, unsigned message, uintptr_t wparam,
                                intptr_t lparam) {
  // Only TNET_NOTIFY is translated; every message still goes to mw_def_window_proc.
  if (message == TNET_NOTIFY) {
    unsigned event = MW_SELECTEVENT(lparam);
    intptr_t reason;
    // A close is checked before out-of-band data. It reports kReasonError when the event carries
    // an error and kReasonClosed otherwise; any event that is neither reports kReasonData.
    if (event & MW_FD_CLOSE)
      reason = MW_SELECTERROR(lparam) != 0 ? kReasonError : kReasonClosed;
    else if (event & MW_FD_OOB)
      reason = kReasonUrgent;
    else
      reason = kReasonData;
    // The word parameter is looked up with find_conn_arr; an event for no connection is dropped.
    tnet_conn* conn = find_conn_arr(static_cast<int>(wparam));
    if (conn != nullptr) notify_caller(conn, reason);
  }
  return mw_def_window_proc(window, message, wparam, lparam);
}
