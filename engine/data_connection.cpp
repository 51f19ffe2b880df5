#include "engine/data_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trelvo::vossik {

namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool SetNonBlocking(int fd, std::string& error) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    error = ErrnoText("fcntl");
    return false;
  }
  return true;
}

}  // namespace

void Socket::reset() {
  if (fd_ >= 0) ::close(fd_);  // a failed close of a socket leaves nothing to recover
  fd_ = -1;
}

WaitResult Waiter::waitFd(int fd, short events, Clock::time_point deadline) const {
  for (;;) {
    if (stopRequested && stopRequested()) return WaitResult::kStopped;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return WaitResult::kTimedOut;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, sliceMs)));
    if (n < 0 && errno != EINTR) return WaitResult::kFailed;
    if (n > 0) return WaitResult::kReady;  // errors and hang-ups show in the next call
    if (idleHook) idleHook();
  }
}

Socket ConnectData(const SocketAddress& address, const Waiter& waiter,
                   Clock::time_point deadline, std::string& error) {
  Socket s(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) {
    error = ErrnoText("socket");
    return {};
  }
  if (!SetNonBlocking(s.fd(), error)) return {};
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) ==
      0)
    return s;
  if (errno != EINPROGRESS) {
    error = ErrnoText("connect");
    return {};
  }
  switch (waiter.waitFd(s.fd(), POLLOUT, deadline)) {
    case WaitResult::kReady:
      break;
    case WaitResult::kTimedOut:
      error = "data connection timed out";
      return {};
    case WaitResult::kStopped:
      error = "stopped";
      return {};
    case WaitResult::kFailed:
      error = ErrnoText("poll");
      return {};
  }
  int soError = 0;
  socklen_t len = sizeof soError;
  if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soError, &len) < 0) {
    error = ErrnoText("getsockopt");
    return {};
  }
  if (soError != 0) {
    error = std::string("connect: ") + std::strerror(soError);
    return {};
  }
  return s;
}

Socket ListenData(const SocketAddress& local, SocketAddress& bound, std::string& error) {
  Socket s(::socket(local.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) {
    error = ErrnoText("socket");
    return {};
  }
  SocketAddress any = local;
  any.setPort(0);
  if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&any.storage), any.length) < 0) {
    error = ErrnoText("bind");
    return {};
  }
  if (::listen(s.fd(), 1) < 0) {
    error = ErrnoText("listen");
    return {};
  }
  bound = local;
  bound.length = sizeof bound.storage;
  if (getsockname(s.fd(), reinterpret_cast<sockaddr*>(&bound.storage), &bound.length) < 0) {
    error = ErrnoText("getsockname");
    return {};
  }
  if (!SetNonBlocking(s.fd(), error)) return {};
  return s;
}

bool LocalAddressToward(const SocketAddress& peer, SocketAddress& local, std::string& error) {
  // Connecting a datagram socket sends nothing; it only picks the route.
  Socket probe(::socket(peer.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe.valid()) {
    error = ErrnoText("socket");
    return false;
  }
  if (::connect(probe.fd(), reinterpret_cast<const sockaddr*>(&peer.storage), peer.length) < 0) {
    error = ErrnoText("connect");
    return false;
  }
  local.length = sizeof local.storage;
  if (getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&local.storage), &local.length) < 0) {
    error = ErrnoText("getsockname");
    return false;
  }
  return true;
}

Socket AcceptData(const Socket& listener, std::string& error) {
  const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) error = ErrnoText("accept");
    return {};
  }
  return Socket(fd);
}

long ReadSome(const Socket& s, char* buffer, long size, std::string& error) {
  for (;;) {
    const ssize_t n = ::recv(s.fd(), buffer, static_cast<size_t>(size), 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    error = ErrnoText("recv");
    return -2;
  }
}

bool SendAll(const Socket& s, const char* data, long size, const Waiter& waiter,
             std::chrono::milliseconds idleLimit, std::string& error) {
  long sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(s.fd(), data + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = ErrnoText("send");
      return false;
    }
    switch (waiter.waitFd(s.fd(), POLLOUT, Clock::now() + idleLimit)) {
      case WaitResult::kReady:
        break;
      case WaitResult::kTimedOut:
        error = "data connection timed out";
        return false;
      case WaitResult::kStopped:
        error = "stopped";
        return false;
      case WaitResult::kFailed:
        error = ErrnoText("poll");
        return false;
    }
  }
  return true;
}

}  // namespace trelvo::vossik
