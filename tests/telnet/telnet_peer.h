// A scripted telnet peer on loopback and a caller window that records the
// library's notifications, for tests that drive the library over real sockets.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "telnet/qelnar.h"

namespace qelnar_test {

using Bytes = std::vector<unsigned char>;

// A listening socket on a loopback address with an ephemeral port.
class Listener {
 public:
  explicit Listener(const char* address = "127.0.0.1", int backlog = 8);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool ok() const { return fd_ >= 0; }
  unsigned port() const { return port_; }
  // The next connection from the queue, or -1 after `ms` milliseconds.
  int accept_one(int ms = 2000);

 private:
  int fd_ = -1;
  unsigned port_ = 0;
};

// The server end of one connection.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void send(const Bytes& bytes);
  void send(const std::string& text);
  void send_urgent(unsigned char byte);
  // Everything that arrives until nothing more comes for `quiet_ms`,
  // waiting up to `first_ms` for the first byte.
  Bytes receive(int first_ms = 1000, int quiet_ms = 50);
  // True when the connection was closed (0 from recv) within `ms`; a reset counts too.
  bool sees_end(int ms = 2000);
  void close_now();
  void reset();  // closes with a reset instead of a graceful close

 private:
  int fd_;
};

struct Notice {
  uintptr_t handle;
  intptr_t reason;
};

// A window of the test's own that records the notifications posted to it.
class CallerWindow {
 public:
  static constexpr unsigned kMessage = MW_USER + 7;
  CallerWindow();
  ~CallerWindow();
  mw_window id() const { return window_; }
  std::vector<Notice> notices;
  // Pumps until a notice with this reason arrived (true) or `ms` passed.
  bool wait_for(intptr_t reason, int ms = 2000);
  int count(intptr_t reason) const;

 private:
  static intptr_t proc(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam);
  mw_window window_;
};

// Waits until the library has data for the handle, then reads it all.
std::string read_all(tnet_handle h, int ms = 2000);

}  // namespace qelnar_test
