// Opening connections, directly or through the firewall library.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "socks/brennal.h"
#include "telnet/conn.h"
#include "telnet/debug_log.h"
#include "telnet/protocol.h"
#include "telnet/settings.h"
#include "telnet/transport.h"

namespace qelnar {
namespace {

// Both kinds of open register the same events: readable data, urgent data and the peer's close.
constexpr long kSocketEvents = MW_FD_READ | MW_FD_OOB | MW_FD_CLOSE;

// What an open has acquired so far, released in reverse order when it fails.
struct OpenAttempt {
  // -1 means no socket is owned; the firewall path never sets it, so its descriptor is not closed
  // here.
  int socket = -1;
  mw_window window = 0;
  intptr_t fw_session = 0;

  // Runs on every return from an open function, so each failure path only has to return: the
  // firewall session is closed first, then the window, then the socket.
  ~OpenAttempt() {
    if (fw_session != 0) fw_close(fw_session);
    if (window != 0) mw_destroy_window(window);
    if (socket >= 0) close(socket);
  }
  // Called only once the record is in the table, which then owns the socket, window and session;
  // calling it earlier would leave them unreleased on a later failure.
  void release() {
    socket = -1;
    window = 0;
    fw_session = 0;
  }
};

// Sets the calling thread's last error and returns the null handle, while the caller's OpenAttempt
// frees its resources as the function returns.
tnet_handle fail(int error) {
  set_last_error(error);
  return 0;
}

uint16_t telnet_port() {
  servent* entry = getservbyname("telnet", "tcp");
  // s_port is in network byte order; without an entry for the service the port is 23.
  return entry != nullptr ? ntohs(static_cast<uint16_t>(entry->s_port)) : 23;
}

// A dotted IPv4 address as it stands, else the first address the resolver gives.
bool resolve(const char* host, sockaddr_storage* address, socklen_t* length, int* error) {
  // Zeroing leaves the port 0 until set_port and gives the IPv4 case a clean sockaddr_in.
  memset(address, 0, sizeof *address);
  auto* v4 = reinterpret_cast<sockaddr_in*>(address);
  // inet_pton takes only a dotted IPv4 address; an IPv6 literal goes on to getaddrinfo, whose
  // hints name no family, so either family can come back.
  if (host != nullptr && inet_pton(AF_INET, host, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    *length = sizeof *v4;
    return true;
  }
  // The error here, like getaddrinfo's, only reaches the log; the caller reports
  // TNET_ERR_HOSTNAME.
  if (host == nullptr || *host == '\0') {
    *error = EAI_NONAME;
    return false;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  *error = getaddrinfo(host, nullptr, &hints, &list);
  if (*error != 0) return false;
  // Only the first result is used; the others are never tried.
  memcpy(address, list->ai_addr, list->ai_addrlen);
  *length = list->ai_addrlen;
  freeaddrinfo(list);
  return true;
}

void set_port(sockaddr_storage* address, uint16_t port) {
  // Every family but IPv6 is treated as IPv4.
  if (address->ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(address)->sin6_port = htons(port);
  else
    reinterpret_cast<sockaddr_in*>(address)->sin_port = htons(port);
}

bool bind_any(int fd, int family) {
  // An all-zero address with port 0 lets the system choose the local address and port.
  sockaddr_storage local{};
  local.ss_family = static_cast<sa_family_t>(family);
  socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  return bind(fd, reinterpret_cast<sockaddr*>(&local), length) == 0;
}

bool set_oob_inline(int fd) {
  // With SO_OOBINLINE urgent data stays in the ordinary stream, and tnet_oob_status then asks
  // SIOCATMARK instead of peeking.
  int on = 1;
  return setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on) == 0;
}

// Connected goes on with the open; each other value fails it with TNET_ERR_CONNECT and its own log
// line.
enum class ConnectWait { Connected, SelectFailed, TimedOut, Refused };

// 20 seconds gives 20000 ms; above INT_MAX / 1000 seconds the product would overflow, so the wait
// becomes INT_MAX.
int seconds_to_ms(int seconds) { return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000; }

// Waits for the connection to complete. poll rather than select: a socket
// numbered above FD_SETSIZE would not fit an fd_set.
ConnectWait wait_connected(int fd, int seconds, int* error) {
  // A negative value would reach poll as a negative wait, which has no limit, so it fails at once.
  if (seconds < 0) {
    *error = EINVAL;
    return ConnectWait::SelectFailed;
  }
  pollfd p{fd, POLLIN | POLLOUT | POLLPRI, 0};
  int n;
  do {
    // A wait cut short by a signal starts again with the full time-out.
    n = poll(&p, 1, seconds_to_ms(seconds));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = errno;
    return ConnectWait::SelectFailed;
  }
  if (n == 0) return ConnectWait::TimedOut;
  // A socket that is not writable when poll returns has not connected.
  if (!(p.revents & POLLOUT)) return ConnectWait::Refused;
  return ConnectWait::Connected;
}

// The record and its command buffer; both null when memory runs out.
tnet_conn* new_record(const char* name, int buffer_size) {
  // calloc zeroes the record, so every field fill_record leaves alone starts at zero or null, and
  // term_type always ends in a zero byte.
  auto* conn = static_cast<tnet_conn*>(calloc(1, sizeof(tnet_conn)));
  if (conn == nullptr) {
    tnet_log(1, 0, "%s: GlobalAlloc() failed\r\n", name);
    return nullptr;
  }
  // The stored size bounds the buffer, and collect never writes beyond buf_size.
  conn->buf_size = clamp_buffer_size(buffer_size);
  conn->cmd_buf = static_cast<unsigned char*>(calloc(static_cast<size_t>(conn->buf_size), 1));
  if (conn->cmd_buf == nullptr) {
    tnet_log(1, 0, "%s: calloc() failed\r\n", name);
    // The record is freed too, so the caller sees only null and frees nothing.
    free(conn);
    return nullptr;
  }
  return conn;
}

void fill_record(tnet_conn* conn, int fd, mw_window window, mw_window caller, unsigned message,
                 tnet_callback callback, const char* term_type, int timeout, int no_oob_inline) {
  // state 0 makes the protocol machine read the first byte as data.
  conn->handle = next_handle();
  conn->state = 0;
  init_option_states(conn);
  conn->socket = fd;
  conn->notify_window = window;
  conn->caller_window = caller;
  conn->caller_message = message;
  conn->callback = callback;
  conn->buf_count = 0;
  conn->buf_dropped = 0;
  // At most one byte less than the field is copied onto zeros, so the type stays terminated and a
  // longer one is cut; a null type leaves it empty.
  if (term_type != nullptr) strncpy(conn->term_type, term_type, sizeof conn->term_type - 1);
  conn->timeout = timeout;
  conn->no_oob_inline = no_oob_inline != 0;
  // Every record starts on the plain socket; tnet_set_transport can put another layer in its
  // place.
  conn->transport = plain_socket_transport();
}

// Puts the record in the table; on failure frees it.
bool insert(tnet_conn* conn, const char* name) {
  // On failure the socket and window stay with the caller's OpenAttempt, which closes them.
  if (insrt_conn_arr(conn)) return true;
  tnet_log(1, 0, "%s: insrt_conn_arr() failed\r\n", name);
  free(conn->cmd_buf);
  free(conn);
  return false;
}

// Keeps a null string out of the %s of the log line.
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

}  // namespace qelnar

using namespace qelnar;

extern "C" {

tnet_handle tnet_x_open(mw_window window, const char* host, unsigned port, const char* term_type,
                        unsigned message, int timeout, int buffer_size, int no_oob_inline,
                        tnet_callback callback) {
  static const char* const kName = "tnet_x_open";
  tnet_log(3, 0, "tnet_x_open: (%#lx, \"%s\", %u, \"%s\", %u, %d, %d, %d, %#lx)\r\n",
           static_cast<unsigned long>(window), text_or_empty(host), port, text_or_empty(term_type),
           message, timeout, buffer_size, no_oob_inline, reinterpret_cast<unsigned long>(callback));

  sockaddr_storage address;
  socklen_t address_length = 0;
  int error = 0;
  if (!resolve(host, &address, &address_length, &error)) {
    tnet_log(1, 0, "tnet_x_open: invalid hostname (%d)\r\n", error);
    return fail(TNET_ERR_HOSTNAME);
  }

  OpenAttempt attempt;
  // The family comes from the resolved address, so an IPv6 result gets an IPv6 socket.
  attempt.socket = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (attempt.socket < 0) {
    tnet_log(1, 0, "tnet_x_open: socket() failed (%d)\r\n", errno);
    return fail(TNET_ERR_SOCKET);
  }
  // With no_oob_inline set the option is left off and urgent data is read apart through
  // tnet_oob_read.
  if (no_oob_inline == 0 && !set_oob_inline(attempt.socket)) {
    tnet_log(1, 0, "tnet_x_open: setsockopt() failed (%d)\r\n", errno);
    return fail(TNET_ERR_OOBINLINE);
  }
  if (!bind_any(attempt.socket, address.ss_family)) {
    tnet_log(1, 0, "tnet_x_open: bind() failed (%d)\r\n", errno);
    return fail(TNET_ERR_BIND);
  }
  // The library window receives the socket's notifications as TNET_NOTIFY.
  attempt.window = tnet_create_window();
  if (attempt.window == 0) {
    tnet_log(1, 0, "tnet_x_open: tnet_create_window() failed\r\n");
    return fail(TNET_ERR_NOMEM);
  }
  // The registration also makes the socket non-blocking.
  if (mw_async_select(attempt.socket, attempt.window, TNET_NOTIFY, kSocketEvents) != 0) {
    tnet_log(1, 0, "tnet_x_open: WSAAsyncSelect() failed (%d)\r\n", errno);
    return fail(TNET_ERR_SELECT);
  }

  // Port 0 asks for the telnet service's port.
  set_port(&address, port != 0 ? static_cast<uint16_t>(port) : telnet_port());
  // On the non-blocking socket connect normally returns at once with EINPROGRESS; any other error
  // fails the open.
  if (connect(attempt.socket, reinterpret_cast<sockaddr*>(&address), address_length) != 0 &&
      errno != EINPROGRESS) {
    tnet_log(1, 0, "tnet_x_open: connect() failed (%d)\r\n", errno);
    return fail(TNET_ERR_CONNECT);
  }

  // A time-out of 0 means the settings' value, which is also what the record keeps; with the
  // default of 20 the wait is 20000 ms, while a negative time-out fails in wait_connected.
  if (timeout == 0) timeout = settings().timeout;
  switch (wait_connected(attempt.socket, timeout, &error)) {
    case ConnectWait::Connected:
      break;
    case ConnectWait::SelectFailed:
      tnet_log(1, 0, "tnet_x_open: select() failed (%d)\r\n", error);
      return fail(TNET_ERR_CONNECT);
    case ConnectWait::TimedOut:
      tnet_log(1, 0, "tnet_x_open: connection timed out\r\n");
      return fail(TNET_ERR_CONNECT);
    case ConnectWait::Refused:
      tnet_log(1, 0, "tnet_x_open: connection refused\r\n");
      return fail(TNET_ERR_CONNECT);
  }

  // A refused or reset connection shows here as a receive error.
  char probe;
  // MSG_DONTWAIT keeps the peek from blocking; EAGAIN or EWOULDBLOCK mean the connection stands
  // but nothing has arrived yet.
  if (recv(attempt.socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
      errno != EWOULDBLOCK) {
    tnet_log(1, 0, "tnet_x_open: recv test failed with %d\r\n", errno);
    return fail(TNET_ERR_CONNECT);
  }

  tnet_conn* conn = new_record(kName, buffer_size);
  if (conn == nullptr) return fail(TNET_ERR_NOMEM);
  fill_record(conn, attempt.socket, attempt.window, window, message, callback, term_type, timeout,
              no_oob_inline);
  // insert has freed the record by now, and the OpenAttempt still closes the socket and window.
  if (!insert(conn, kName)) return fail(TNET_ERR_TABLE_FULL);
  attempt.release();
  tnet_log(3, 0, "tnet_x_open: succeded %#lx\r\n", static_cast<unsigned long>(conn->handle));
  return conn->handle;
}

tnet_handle tnet_open(mw_window window, const char* host, unsigned port, const char* term_type,
                      unsigned message) {
  // Urgent data inline and no command callback.
  return tnet_x_open(window, host, port, term_type, message, settings().timeout,
                     settings().buffer_size, 0, nullptr);
}

tnet_handle tnet_fw_x_open(mw_window window, const char* term_type, unsigned message, int timeout,
                           int buffer_size, int no_oob_inline, tnet_callback callback,
                           struct FirewallRequest* request) {
  static const char* const kName = "tnet_fw_x_open";
  tnet_log(3, 0, "tnet_fw_x_open: (%#lx, \"%s\", %u, %d, %d, %d, %#lx, %#lx)\r\n",
           static_cast<unsigned long>(window), text_or_empty(term_type), message, timeout,
           buffer_size, no_oob_inline, reinterpret_cast<unsigned long>(callback),
           reinterpret_cast<unsigned long>(request));

  OpenAttempt attempt;
  // The window comes first here, since fw_open needs it.
  attempt.window = tnet_create_window();
  if (attempt.window == 0) {
    tnet_log(1, 0, "tnet_fw_x_open: tnet_create_window() failed\r\n");
    return fail(TNET_ERR_NOMEM);
  }
  attempt.fw_session = fw_open(attempt.window, TNET_NOTIFY);
  if (attempt.fw_session == 0) {
    tnet_log(1, 0, "tnet_fw_x_open: fw_open() failed\r\n");
    return fail(TNET_ERR_SOCKET);
  }
  // Writes into the caller's request: a target port of 0 becomes the telnet port.
  if (request != nullptr && request->targetPort == 0) request->targetPort = telnet_port();
  // A null request fails as a connect error without calling fw_connect, like a negative result of
  // it.
  if (request == nullptr || fw_connect(attempt.fw_session, request) < 0) {
    tnet_log(1, 0, "tnet_fw_x_open: fw_connect() failed\r\n");
    return fail(TNET_ERR_CONNECT);
  }
  // The descriptor comes from the session and is not put in attempt.socket; no bind or connection
  // wait runs on this path.
  int fd = fw_get_socket(attempt.fw_session);
  if (no_oob_inline == 0 && !set_oob_inline(fd)) {
    tnet_log(1, 0, "tnet_fw_x_open: setsockopt() failed (%d)\r\n", errno);
    return fail(TNET_ERR_OOBINLINE);
  }
  if (mw_async_select(fd, attempt.window, TNET_NOTIFY, kSocketEvents) != 0) {
    tnet_log(1, 0, "tnet_fw_x_open: WSAAsyncSelect() failed (%d)\r\n", errno);
    return fail(TNET_ERR_SELECT);
  }

  tnet_conn* conn = new_record(kName, buffer_size);
  if (conn == nullptr) return fail(TNET_ERR_NOMEM);
  fill_record(conn, fd, attempt.window, window, message, callback, term_type, timeout,
              no_oob_inline);
  // The record marks the connection as a firewall one and keeps the session, which it owns after
  // release.
  conn->firewall = 1;
  conn->fw_session = attempt.fw_session;
  if (!insert(conn, kName)) return fail(TNET_ERR_TABLE_FULL);
  attempt.release();
  tnet_log(3, 0, "tnet_fw_x_open: succeeded %#lx\r\n", static_cast<unsigned long>(conn->handle));
  return conn->handle;
}

tnet_handle tnet_fw_open(mw_window window, const char* term_type, unsigned message,
                         struct FirewallRequest* request) {
  return tnet_fw_x_open(window, term_type, message, settings().timeout, settings().buffer_size, 0,
                        nullptr, request);
}
}
