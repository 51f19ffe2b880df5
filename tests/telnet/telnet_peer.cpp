/*
 * Provides the loopback harness that the telnet tests share: a Listener binds an ephemeral port
 * and accepts connections, and each one goes to a Peer that owns the server-side socket, writes
 * raw or urgent bytes and collects replies until a quiet gap. CallerWindow passes itself as the
 * window's user data, so its static procedure can append each kMessage post to notices. wait_for
 * and read_all pump the message loop and poll tnet_status, so tests see notifications and data
 * synchronously.
 */
#include "telnet_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qelnar_test {
namespace {

// Each run starts with an empty debug log, so the log tests read only this
// run's lines and the file does not grow from run to run.
struct FreshLog {
  FreshLog() {
    const char* path = std::getenv("QELNAR_TEST_LOG");
    if (path != nullptr && unlink(path) != 0 && errno != ENOENT)
      std::perror("unlink QELNAR_TEST_LOG");
  }
} fresh_log;

}  // namespace

Listener::Listener(const char* address, int backlog) {
  sockaddr_storage addr{};
  socklen_t length;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  // The zeroed address leaves the port at 0, so bind picks an ephemeral one; an address that
  // parses as neither family leaves fd_ at -1, and ok() is then false.
  if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    length = sizeof *v6;
  } else {
    return;
  }
  fd_ = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) != 0 || listen(fd_, backlog) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    std::perror("Listener");
    ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(addr.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

int Listener::accept_one(int ms) {
  pollfd p{fd_, POLLIN, 0};
  // Polling first turns an absent connection into -1 after ms, where a bare accept would block.
  if (poll(&p, 1, ms) != 1) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

Peer::~Peer() {
  if (fd_ >= 0) ::close(fd_);
}

void Peer::send(const Bytes& bytes) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE; a
  // short send is only reported.
  ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (n != static_cast<ssize_t>(bytes.size())) std::perror("Peer::send");
}

void Peer::send(const std::string& text) { send(Bytes(text.begin(), text.end())); }

void Peer::send_urgent(unsigned char byte) {
  if (::send(fd_, &byte, 1, MSG_OOB | MSG_NOSIGNAL) != 1) std::perror("Peer::send_urgent");
}

Bytes Peer::receive(int first_ms, int quiet_ms) {
  Bytes out;
  int wait = first_ms;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, wait) != 1) break;
    unsigned char buffer[4096];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
    // After the first chunk the timeout drops to quiet_ms; receive(1000, 10), for example, waits
    // up to a second for data, then stops after 10 ms of silence.
    wait = quiet_ms;
  }
  return out;
}

bool Peer::sees_end(int ms) {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // Incoming data is discarded and the wait restarts, so a peer that keeps sending can stretch
    // the total wait past ms.
    if (poll(&p, 1, ms) != 1) return false;
    unsigned char buffer[4096];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

void Peer::close_now() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Peer::reset() {
  linger lin{1, 0};
  // A linger time of zero makes the close send a reset instead of a normal shutdown.
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
  close_now();
}

CallerWindow::CallerWindow() : window_(mw_create_window(&CallerWindow::proc, this)) {}

CallerWindow::~CallerWindow() { mw_destroy_window(window_); }

intptr_t CallerWindow::proc(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  auto* self = static_cast<CallerWindow*>(mw_window_user(window));
  // Other messages, and posts that reach a window with no recorder attached, go to the default
  // procedure.
  if (message == kMessage && self != nullptr) {
    self->notices.push_back({wparam, lparam});
    return 0;
  }
  return mw_def_window_proc(window, message, wparam, lparam);
}

bool CallerWindow::wait_for(intptr_t reason, int ms) {
  // It pumps in 10 ms steps, so the default 2000 ms allows up to 201 pumps, and a last check
  // catches a notice delivered by the final pump.
  for (int waited = 0; waited <= ms; waited += 10) {
    if (count(reason) > 0) return true;
    mw_pump(10);
  }
  return count(reason) > 0;
}

int CallerWindow::count(intptr_t reason) const {
  int n = 0;
  for (const Notice& notice : notices) n += notice.reason == reason;
  return n;
}

std::string read_all(tnet_handle h, int ms) {
  std::string out;
  // The timeout passed is ms/1000 with a floor of 1: 2000 ms gives 2, and anything under 1000
  // gives 1.
  if (tnet_status(h, ms / 1000 > 0 ? ms / 1000 : 1) <= 0) return out;
  char buffer[16384];
  do {
    int n = tnet_read(h, buffer, sizeof buffer);
    if (n < 0) break;
    out.append(buffer, static_cast<size_t>(n));
  } while (tnet_status(h, 0) > 0);
  return out;
}

}  // namespace qelnar_test
