// The whole receive path of the telnet library: a peer on loopback sends
// the input in pieces over a real connection opened with tnet_x_open; the
// caller pumps its messages and reads with tnet_read (and tnet_oob_read
// when urgent data is announced), as the FTP engine does. What the library
// answers is drained on the peer's side.
//
// The first byte chooses the receive buffer size, the second the piece size
// and whether urgent data stay inline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "telnet/qelnar.h"

namespace {

intptr_t ignore(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  return mw_def_window_proc(window, message, wparam, lparam);
}

struct Peer {
  int listener = -1;
  unsigned port = 0;
  mw_window window = 0;

  Peer() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      abort();
    port = ntohs(address.sin_port);
    window = mw_create_window(ignore, nullptr);
    if (window == 0) abort();
  }
};

void drain(int fd) {
  char buffer[4096];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

// Reads everything the library has for the caller; traps on a result no
// caller could make sense of.
void readAll(tnet_handle h, int peer) {
  char buffer[512];
  for (;;) {
    mw_pump(0);
    drain(peer);
    if (tnet_oob_status(h) > 0) {
      const int n = tnet_oob_read(h, buffer, sizeof buffer);
      if (n < 0 || n > static_cast<int>(sizeof buffer)) __builtin_trap();
    }
    const int n = tnet_read(h, buffer, sizeof buffer);
    if (n < -1 || n > static_cast<int>(sizeof buffer)) __builtin_trap();
    if (n == 0 && tnet_status(h, 0) <= 0) return;
    if (n < 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Peer peer;
  if (size < 2) return 0;
  const int bufferSize = 64 + data[0] * 32;
  const size_t piece = 1 + (data[1] >> 1) % 64;
  const int noOobInline = data[1] & 1;
  const tnet_handle h = tnet_x_open(peer.window, "127.0.0.1", peer.port, "ANSI", MW_USER, 5,
                                    bufferSize, noOobInline, nullptr);
  if (h == 0) __builtin_trap();  // loopback always connects
  const int server = accept4(peer.listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (server < 0) abort();
  for (size_t pos = 2; pos < size; pos += piece) {
    const size_t count = pos + piece <= size ? piece : size - pos;
    if (send(server, data + pos, count, MSG_NOSIGNAL) != static_cast<ssize_t>(count)) break;
    readAll(h, server);
  }
  shutdown(server, SHUT_WR);
  readAll(h, server);
  tnet_abort(h);
  close(server);
  mw_pump(0);
  return 0;
}
