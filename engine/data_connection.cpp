/*
 * Opens, accepts, reads and writes data connections on non-blocking sockets. Each failing step
 * records a DataFault (the call and its errno, or how a wait ended) and returns an invalid Socket
 * or false. Socket owns its descriptor and closes it when it is destroyed or reset. Waiter::waitFd
 * is the one blocking point: it polls in slices, checks the stop test before each slice and runs
 * the idle hook after each empty one.
 */
#include "engine/data_connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trelvo::vossik {

namespace {

template <typename T>
T Fail(DataFault& fault, const char* call, T result) {
  fault.why = WaitResult::kFailed;
  fault.call = call;
  fault.error = errno;
  return result;
}

// A wait that did not end ready, as the fault of the step that waited.
bool Waited(WaitResult result, DataFault& fault) {
  // Only a failed poll records a call and an errno; a time-out or a stop records only why the wait
  // ended.
  if (result == WaitResult::kReady) return true;
  fault.why = result;
  if (result == WaitResult::kFailed) {
    fault.call = "poll";
    fault.error = errno;
  }
  return false;
}

bool SetNonBlocking(int fd, DataFault& fault) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return Fail(fault, "fcntl", false);
  return true;
}

}  // namespace

std::string DataFault::text() const {
  switch (why) {
    case WaitResult::kReady:
      return {};
    case WaitResult::kTimedOut:
      return "timed out";
    case WaitResult::kStopped:
      return "stopped";
    case WaitResult::kFailed:
      break;
  }
  // call can still be null when a fault was set without one, so "?" stands in for the call name.
  return std::string(call ? call : "?") + ": " + std::strerror(error);
}

void Socket::reset() {
  if (fd_ >= 0) ::close(fd_);  // a failed close of a socket leaves nothing to recover
  fd_ = -1;
}

WaitResult Waiter::waitFd(int fd, short events, Clock::time_point deadline) const {
  for (;;) {
    // The stop test runs before every slice, so a stop requested from the idle hook ends the wait
    // after at most one more slice.
    if (stopRequested && stopRequested()) return WaitResult::kStopped;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is truncated to whole milliseconds, so less than 1 ms left counts as timed out
    // rather than a zero-length poll.
    if (left <= 0) return WaitResult::kTimedOut;
    pollfd p{fd, events, 0};
    // Each poll lasts at most one slice. With 45 ms left and 20 ms slices, it polls for 20, 20 and
    // then 5 ms.
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, sliceMs)));
    // An interrupted poll counts as an empty slice: the idle hook runs and the loop goes on.
    if (n < 0 && errno != EINTR) return WaitResult::kFailed;
    if (n > 0) return WaitResult::kReady;  // errors and hang-ups show in the next call
    if (idleHook) idleHook();
  }
}

Socket ConnectData(const SocketAddress& address, const Waiter& waiter, Clock::time_point deadline,
                   DataFault& fault) {
  Socket s(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return Fail(fault, "socket", Socket());
  // On an early return the local Socket closes the descriptor; the fault has already been filled
  // in by Fail.
  if (!SetNonBlocking(s.fd(), fault)) return {};
  // A non-blocking connect can complete at once, for example on loopback; otherwise EINPROGRESS
  // means the result comes later.
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0)
    return s;
  if (errno != EINPROGRESS) return Fail(fault, "connect", Socket());
  if (!Waited(waiter.waitFd(s.fd(), POLLOUT, deadline), fault)) return {};
  int soError = 0;
  socklen_t len = sizeof soError;
  if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soError, &len) < 0)
    return Fail(fault, "getsockopt", Socket());
  // Writability only means the attempt has ended. SO_ERROR gives its outcome, and it is copied
  // into errno so the fault reports the refusal as a failed connect.
  if (soError != 0) {
    errno = soError;
    return Fail(fault, "connect", Socket());
  }
  return s;
}

Socket ListenData(const SocketAddress& local, SocketAddress& bound, DataFault& fault) {
  Socket s(::socket(local.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return Fail(fault, "socket", Socket());
  SocketAddress any = local;
  // Port 0 lets the system choose a free port on the given local address.
  any.setPort(0);
  if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&any.storage), any.length) < 0)
    return Fail(fault, "bind", Socket());
  // The backlog is 1 because one data connection is expected per transfer.
  if (::listen(s.fd(), 1) < 0) return Fail(fault, "listen", Socket());
  bound = local;
  bound.length = sizeof bound.storage;
  // getsockname writes the chosen port into bound; its length is an in/out value, so it first gets
  // the full storage size.
  if (getsockname(s.fd(), reinterpret_cast<sockaddr*>(&bound.storage), &bound.length) < 0)
    return Fail(fault, "getsockname", Socket());
  // The listener is made non-blocking so AcceptData returns at once when no connection is waiting.
  if (!SetNonBlocking(s.fd(), fault)) return {};
  return s;
}

bool LocalAddressToward(const SocketAddress& peer, SocketAddress& local, DataFault& fault) {
  // Connecting a datagram socket sends nothing; it only picks the route.
  Socket probe(::socket(peer.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe.valid()) return Fail(fault, "socket", false);
  if (::connect(probe.fd(), reinterpret_cast<const sockaddr*>(&peer.storage), peer.length) < 0)
    return Fail(fault, "connect", false);
  local.length = sizeof local.storage;
  // The address found also carries an ephemeral port; ListenData replaces it with 0.
  if (getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&local.storage), &local.length) < 0)
    return Fail(fault, "getsockname", false);
  return true;
}

Socket AcceptData(const Socket& listener, SocketAddress& from, DataFault& fault) {
  from.length = sizeof from.storage;
  const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&from.storage), &from.length,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    // No waiting connection, or an interrupted call, gives an invalid socket with the fault left
    // untouched; any other error gives an invalid socket too but records the fault, so callers can
    // tell the two apart by fault.why.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Fail(fault, "accept", 0);
    return {};
  }
  return Socket(fd);
}

long ReadSome(const Socket& s, char* buffer, long size, DataFault& fault) {
  for (;;) {
    const ssize_t n = ::recv(s.fd(), buffer, static_cast<size_t>(size), 0);
    if (n >= 0) return n;
    // An interrupted recv is simply retried, so -1 only ever means that no data is waiting.
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    return Fail(fault, "recv", -2L);
  }
}

bool WakeForReadingAt(const Socket& s, int bytes, DataFault& fault) {
  if (setsockopt(s.fd(), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) < 0)
    return Fail(fault, "setsockopt SO_RCVLOWAT", false);
  return true;
}

bool LimitUnsent(const Socket& s, int bytes, DataFault& fault) {
  if (setsockopt(s.fd(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes) < 0)
    return Fail(fault, "setsockopt TCP_NOTSENT_LOWAT", false);
  return true;
}

bool SendAll(const Socket& s, const char* data, long size, const Waiter& waiter,
             std::chrono::milliseconds idleLimit, DataFault& fault) {
  long sent = 0;
  while (sent < size) {
    // MSG_NOSIGNAL makes a write to a connection the peer has closed fail with EPIPE instead of
    // raising SIGPIPE, so it ends here as a send fault.
    const ssize_t n = ::send(s.fd(), data + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(fault, "send", false);
    // Each wait gets a fresh deadline of idleLimit, so a slow transfer that keeps making progress
    // never times out; only a stall of idleLimit ends it.
    if (!Waited(waiter.waitFd(s.fd(), POLLOUT, Clock::now() + idleLimit), fault)) return false;
  }
  return true;
}

}  // namespace trelvo::vossik
