// Any byte stream through the protocol state machine of one connection: the
// replies go to the other end of a socket pair, the notifications to a
// window of our own. The first two bytes choose the command buffer size and
// the callback's behaviour.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "telnet/protocol.h"
#include "telnet/settings.h"
#include "telnet/transport.h"

namespace {

int g_callback_result = 0;
int callback(tnet_handle, unsigned char* bytes, int count) {
  if (count < 0 || (count > 0 && bytes == nullptr)) __builtin_trap();
  return g_callback_result;
}

intptr_t ignore(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  return mw_def_window_proc(window, message, wparam, lparam);
}

struct Fixture {
  int fds[2] = {-1, -1};
  mw_window window = 0;
  Fixture() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) abort();
    window = mw_create_window(ignore, nullptr);
    if (window == 0) abort();
  }
  void drain() {
    char buffer[65536];
    while (recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    mw_pump(0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size < 2) return 0;
  using namespace qelnar;
  tnet_conn conn{};
  conn.handle = 1;
  conn.socket = fixture.fds[0];
  conn.transport = plain_socket_transport();
  conn.caller_window = fixture.window;
  conn.caller_message = MW_USER;
  conn.callback = (data[1] & 1) ? callback : nullptr;
  g_callback_result = (data[1] & 2) ? 1 : 0;
  conn.buf_size = clamp_buffer_size(data[0] * 64);
  conn.cmd_buf = static_cast<unsigned char*>(calloc(static_cast<size_t>(conn.buf_size), 1));
  if (conn.cmd_buf == nullptr) return 0;
  memcpy(conn.term_type, "ANSI", 5);
  init_option_states(&conn);
  for (size_t i = 2; i < size; ++i) {
    int result = process_byte(&conn, data[i]);
    bool known_state = conn.state == 0 || (conn.state >= kSB && conn.state <= kIAC);
    if ((result != kByteData && result != kByteConsumed) || !known_state || conn.buf_count < 0 ||
        conn.buf_count > conn.buf_size)
      __builtin_trap();
    if ((i & 1023) == 0) fixture.drain();
  }
  fixture.drain();
  free(conn.cmd_buf);
  return 0;
}
