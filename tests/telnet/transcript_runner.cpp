// Runs one golden transcript through the protocol state machine, with no socket:
// the lines of NAME.in set the connection up, feed received bytes and make
// requests of our own; every event that follows is written as one line and
// the whole is compared with NAME.out.
//
// NAME.in, one directive per line ('#' starts a comment line):
//   term TEXT        terminal type (default ANSI)
//   buffer N         command buffer size, clamped as an open does (default 1024)
//   callback N       a command callback that answers N
//   no-window        the connection has no caller window
//   recv BYTES       bytes from the peer
//   do|dont|will|wont N   a request of our own for option N
//   state N          the state byte of option N
// NAME.out, one event per line, in the order they happened:
//   data BYTES       data bytes handed to the caller (one line per run)
//   sent BYTES       one send (urgent sends as "sent-urgent BYTES")
//   notify option N  an option notification posted to the caller's window
//   notify N         any other notification
//   callback BYTES   a command offered to the callback
//   result N         a request's result
//   state N 0xS      an option's state byte
// BYTES are text with "\xNN" for any byte outside '!'..'~' and for '\'.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <fstream>
#include <string>
#include <vector>

#include "telnet/protocol.h"
#include "telnet/settings.h"

namespace {

using namespace qelnar;

std::vector<std::string> g_events;
std::string g_pending_data;
int g_callback_result = 0;

std::string escape(const unsigned char* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    if (b > ' ' && b <= '~' && b != '\\') {
      out += static_cast<char>(b);
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}

std::string escape(const std::string& bytes) {
  return escape(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (i + 3 >= text.size() || text[i + 1] != 'x' ||
        !isxdigit(static_cast<unsigned char>(text[i + 2])) ||
        !isxdigit(static_cast<unsigned char>(text[i + 3])))
      return false;
    long value = strtol(text.substr(i + 2, 2).c_str(), nullptr, 16);
    *out += static_cast<char>(value);
    i += 3;
  }
  return true;
}

// A run of data ends where any other event happens.
void flush_data() {
  if (g_pending_data.empty()) return;
  g_events.push_back("data " + escape(g_pending_data));
  g_pending_data.clear();
}

intptr_t caller_proc(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (message == MW_USER) {
    flush_data();
    if ((lparam & 0xFFFF) == 8)
      g_events.push_back("notify option " + std::to_string(lparam >> 16));
    else
      g_events.push_back("notify " + std::to_string(lparam));
    return 0;
  }
  return mw_def_window_proc(window, message, wparam, lparam);
}

// Records an event after the notifications posted before it, so the lines
// keep the order in which the engine acted.
void record(const std::string& event) {
  flush_data();
  mw_pump(0);
  g_events.push_back(event);
}

ssize_t record_send(tnet_conn*, const unsigned char* bytes, size_t count, int flags) {
  record(std::string(flags & MSG_OOB ? "sent-urgent " : "sent ") + escape(bytes, count));
  return static_cast<ssize_t>(count);
}

ssize_t nothing_to_receive(tnet_conn*, unsigned char*, size_t, int) {
  errno = EAGAIN;
  return -1;
}

int record_callback(tnet_handle, unsigned char* bytes, int count) {
  record("callback " + escape(bytes, static_cast<size_t>(count)));
  return g_callback_result;
}

struct Connection {
  tnet_conn conn{};
  mw_window window = 0;

  Connection() {
    window = mw_create_window(caller_proc, nullptr);
    conn.handle = 1;
    conn.socket = -1;
    conn.caller_window = window;
    conn.caller_message = MW_USER;
    conn.timeout = 1;
    conn.transport = {record_send, nothing_to_receive, nullptr};
    memcpy(conn.term_type, "ANSI", 5);
    init_option_states(&conn);
    set_buffer(1024);
  }
  ~Connection() {
    free(conn.cmd_buf);
    mw_destroy_window(window);
  }
  void set_buffer(int size) {
    free(conn.cmd_buf);
    conn.buf_size = clamp_buffer_size(size);
    conn.buf_count = 0;
    conn.cmd_buf = static_cast<unsigned char*>(calloc(static_cast<size_t>(conn.buf_size), 1));
    if (conn.cmd_buf == nullptr) abort();
  }
};

std::vector<std::string> event_lines(const char* path, bool* ok) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

bool fail(const char* path, size_t line, const std::string& text) {
  fprintf(stderr, "%s: cannot read directive %zu: %s\n", path, line + 1, text.c_str());
  return false;
}

bool run(const char* path, Connection& c) {
  bool ok = false;
  std::vector<std::string> lines = event_lines(path, &ok);
  if (!ok) return fail(path, 0, "no such file");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t blank = line.find(' ');
    std::string verb = line.substr(0, blank);
    std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
    int number = atoi(arg.c_str());
    if (verb == "term") {
      memset(c.conn.term_type, 0, sizeof c.conn.term_type);
      strncpy(c.conn.term_type, arg.c_str(), sizeof c.conn.term_type - 1);
    } else if (verb == "buffer") {
      c.set_buffer(number);
    } else if (verb == "callback") {
      c.conn.callback = record_callback;
      g_callback_result = number;
    } else if (verb == "no-window") {
      c.conn.caller_window = 0;
    } else if (verb == "recv") {
      std::string bytes;
      if (!unescape(arg, &bytes)) return fail(path, i, line);
      for (char byte : bytes) {
        if (process_byte(&c.conn, static_cast<unsigned char>(byte)) == kByteData)
          g_pending_data += byte;
        mw_pump(0);
      }
      flush_data();
    } else if (verb == "do" || verb == "dont" || verb == "will" || verb == "wont") {
      int result = verb == "do"     ? send_option_do(&c.conn, number)
                   : verb == "dont" ? send_option_dont(&c.conn, number)
                   : verb == "will" ? send_option_will(&c.conn, number)
                                    : send_option_wont(&c.conn, number);
      record("result " + std::to_string(result));
    } else if (verb == "state") {
      char hex[8];
      snprintf(hex, sizeof hex, "%#x",
               number >= 0 && number < kOptionCount ? c.conn.options[number] : 0);
      record("state " + std::to_string(number) + " " + hex);
    } else {
      return fail(path, i, line);
    }
  }
  mw_pump(0);
  flush_data();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s NAME.in NAME.out\n", argv[0]);
    return 2;
  }
  bool ok = false;
  std::vector<std::string> expected = event_lines(argv[2], &ok);
  if (!ok) {
    fprintf(stderr, "%s: cannot read\n", argv[2]);
    return 2;
  }
  {
    Connection c;
    if (!run(argv[1], c)) return 2;
  }
  if (g_events == expected) return 0;
  fprintf(stderr, "%s: the events differ from %s\n", argv[1], argv[2]);
  for (size_t i = 0; i < expected.size() || i < g_events.size(); ++i) {
    const char* want = i < expected.size() ? expected[i].c_str() : "(nothing)";
    const char* got = i < g_events.size() ? g_events[i].c_str() : "(nothing)";
    fprintf(stderr, "%c %-40s | %s\n",
            i < expected.size() && i < g_events.size() && expected[i] == g_events[i] ? ' ' : '!',
            want, got);
  }
  return 1;
}
