// Data connections on plain non-blocking sockets, passive (we connect) or
// active (we listen and the server connects). Every wait goes through a
// Waiter, which polls in short slices and runs the idle hook between them.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "engine/data_address.h"

namespace trelvo::vossik {

using Clock = std::chrono::steady_clock;

enum class WaitResult { kReady, kTimedOut, kStopped, kFailed };

// How the engine waits: poll slices, the caller's idle hook, and a stop test
// (an abort requested from the hook or a callback).
struct Waiter {
  int sliceMs = 20;
  std::function<void()> idleHook;
  std::function<bool()> stopRequested;

  // Waits for `events` (POLLIN / POLLOUT) on fd until the deadline.
  WaitResult waitFd(int fd, short events, Clock::time_point deadline) const;
};

// An owned descriptor, closed once.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// Why a data-connection step failed: the wait's end, or the system call
// that failed and its errno value.
struct DataFault {
  WaitResult why = WaitResult::kReady;
  const char* call = nullptr;
  int error = 0;

  // For the trace: "connect: Connection refused", "timed out".
  std::string text() const;
};

// Connects to `address`.
Socket ConnectData(const SocketAddress& address, const Waiter& waiter, Clock::time_point deadline,
                   DataFault& fault);

// A listening socket on `local` (port chosen by the system) for active mode.
Socket ListenData(const SocketAddress& local, SocketAddress& bound, DataFault& fault);

// The local address the system would use to reach `peer` (for PORT/EPRT).
bool LocalAddressToward(const SocketAddress& peer, SocketAddress& local, DataFault& fault);

// Accepts one connection (non-blocking); an invalid socket when none waits.
// `from` receives the address of the connecting side.
Socket AcceptData(const Socket& listener, SocketAddress& from, DataFault& fault);

// Reads what is there, up to `size` bytes: > 0 bytes, 0 end of data,
// -1 nothing waiting, -2 failure.
long ReadSome(const Socket& s, char* buffer, long size, DataFault& fault);

// A poll for reading wakes once `bytes` wait (or the connection ends or
// fails); a read still takes whatever is there. False when the system
// refused it.
bool WakeForReadingAt(const Socket& s, int bytes, DataFault& fault);

// Sending waits (a poll for writing does not wake) while more than `bytes`
// queued are not yet sent. Bytes on the way are not limited: the window the
// system tunes stays. False when the system refused it.
bool LimitUnsent(const Socket& s, int bytes, DataFault& fault);

// Sends all bytes, waiting for room, each wait at most `idleLimit`; false
// on failure, time-out or stop.
bool SendAll(const Socket& s, const char* data, long size, const Waiter& waiter,
             std::chrono::milliseconds idleLimit, DataFault& fault);

}  // namespace trelvo::vossik
