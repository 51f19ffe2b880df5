/*
 * Every received byte goes through process_byte, which first stores it in the connection's command
 * buffer and then decides by conn->state (0 while reading data, otherwise the last command byte
 * seen) whether it is data or part of a command. When a command ends, process_cmd offers the
 * collected bytes to the caller's callback and empties the buffer. Only when that returns 0 does
 * the library react itself: negotiations update the bits of conn->options through process_enable
 * and process_disable and may send a reply. The end of a terminal-type subnegotiation sends the
 * terminal type, and Abort Output sends IAC DM. Requests of this side go through request(), which
 * changes the same bits.
 */
#include "telnet/protocol.h"

#include <string.h>

#include "telnet/debug_log.h"
#include "telnet/transport.h"

namespace qelnar {
namespace {

// The notification reason for an option change, for example option 24 gives 24 * 65536 + 8 =
// 1572872.
constexpr intptr_t option_reason(int option) { return static_cast<intptr_t>(option) * 65536 + 8; }

// Gives 0 for an option outside the table, so the log lines can show the state of any option byte
// the peer sends.
uint8_t state_of(const tnet_conn* conn, int option) {
  return option >= 0 && option < kOptionCount ? conn->options[option] : 0;
}

bool valid_option(int option) { return option >= 0 && option < kOptionCount; }

// Stores the byte in the command being collected. A full buffer drops it;
// the overflow is logged once per command, however long the peer keeps it
// going, so that a flood cannot fill the disk.
void collect(tnet_conn* conn, unsigned char byte) {
  // The byte is stored before process_byte looks at it, so data bytes pass through the buffer too.
  if (conn->buf_count < conn->buf_size) {
    conn->cmd_buf[conn->buf_count++] = byte;
    return;
  }
  // The post-increment makes only the first lost byte of a command log the overflow; the rest are
  // only counted.
  if (conn->buf_dropped++ == 0) tnet_log(0, conn->handle, "BUFFER OVERFLOW!!!!\r\n");
}

// Starts the next command, telling how much of this one was lost.
void empty_command_buffer(tnet_conn* conn) {
  // Runs on every data byte and at each command's end, so the count of lost bytes is logged once
  // per command and then reset.
  if (conn->buf_dropped > 0)
    tnet_log(0, conn->handle, "process_byte: %lld bytes of the command dropped\r\n",
             static_cast<long long>(conn->buf_dropped));
  conn->buf_dropped = 0;
  conn->buf_count = 0;
}

int send_negotiation(tnet_conn* conn, unsigned char verb, int option) {
  // The option is cut to one byte; an option taken from the stream always fits.
  unsigned char reply[3] = {kIAC, verb, static_cast<unsigned char>(option)};
  return send_response(conn, reply, 3, kSendNormal);
}

void notify_option(tnet_conn* conn, int option) {
  // Without a caller window there is neither a notification nor a log line; callers pass only
  // options already checked against the table.
  if (conn->caller_window == 0) return;
  notify_caller(conn, option_reason(option));
  tnet_log(2, conn->handle, "state changed for option %d state %#x\r\n", option,
           conn->options[option]);
}

// The reply to a subnegotiation of TERMINAL-TYPE: IAC SB 24 IS <type> IAC SE.
void send_terminal_type(tnet_conn* conn) {
  // Room for the four-byte header, the whole term_type field and IAC SE; n is at most one less
  // than the field, so it always fits. Example: a type of "ANSI" gives n = 4 and 10 bytes sent.
  unsigned char reply[4 + sizeof conn->term_type + 2];
  size_t n = strnlen(conn->term_type, sizeof conn->term_type - 1);
  reply[0] = kIAC;
  reply[1] = kSB;
  reply[2] = kOptTerminalType;
  reply[3] = kTerminalTypeIs;
  memcpy(reply + 4, conn->term_type, n);
  reply[4 + n] = kIAC;
  reply[5 + n] = kSE;
  send_response(conn, reply, static_cast<int>(n + 6), kSendNormal);
}

void send_abort_output_mark(tnet_conn* conn) {
  unsigned char reply[2] = {kIAC, kDM};
  send_response(conn, reply, 2, kSendNormal);
}

// The peer's negotiation of an option on its own side (WILL / WONT) or on
// ours (DO / DONT) follow the same tables with the bits swapped.
struct Side {
  // The three fields are bits of conn->options for this side; yes and no are the verbs sent back.
  uint8_t enabled;
  uint8_t wanted;
  uint8_t accept;
  unsigned char yes;  // our reply agreeing to enable
  unsigned char no;   // our reply refusing or confirming disable
};
// The peer's WILL and WONT concern its side and are answered with DO or DONT; its DO and DONT
// concern ours and are answered with WILL or WONT.
constexpr Side kRemoteSide{kRemoteEnabled, kRemoteWanted, kRemoteAccept, kDO, kDONT};
constexpr Side kLocalSide{kLocalEnabled, kLocalWanted, kLocalAccept, kWILL, kWONT};

// WILL (remote side) or DO (local side).
void process_enable(tnet_conn* conn, int option, const Side& side) {
  // An option beyond the table is always refused.
  if (!valid_option(option)) {
    send_negotiation(conn, side.no, option);
    return;
  }
  uint8_t& st = conn->options[option];
  bool enabled = st & side.enabled;
  bool wanted = st & side.wanted;
  // Enabled and still wanted is a repeated agreement and gets no reply, which keeps two sides from
  // answering each other forever. Enabled but no longer wanted follows send_option_dont or
  // send_option_wont, so the refusal is sent again.
  if (enabled) {
    if (!wanted) send_negotiation(conn, side.no, option);
    return;
  }
  // Wanted but not enabled: this is the answer to our own request, so the state changes without a
  // reply.
  if (wanted) {
    st |= side.enabled;
    notify_option(conn, option);
  } else if (st & side.accept) {
    st |= side.enabled | side.wanted;
    notify_option(conn, option);
    send_negotiation(conn, side.yes, option);
  } else {
    send_negotiation(conn, side.no, option);
  }
}

// WONT (remote side) or DONT (local side).
void process_disable(tnet_conn* conn, int option, const Side& side) {
  // Out-of-range options are ignored without any reply.
  if (!valid_option(option)) return;
  uint8_t& st = conn->options[option];
  bool enabled = st & side.enabled;
  bool wanted = st & side.wanted;
  // The peer starts the disable, so it is confirmed.
  if (enabled && wanted) {
    st &= static_cast<uint8_t>(~(side.enabled | side.wanted));
    notify_option(conn, option);
    send_negotiation(conn, side.no, option);
  } else if (enabled) {
    st &= static_cast<uint8_t>(~side.enabled);
    notify_option(conn, option);
  } else if (wanted) {
    st &= static_cast<uint8_t>(~side.wanted);
    notify_option(conn, option);
  }
}

// A request by this side: the state changes always; the request goes out
// only when the `test` bit is set (send_when_set) or clear (otherwise).
// 1 when nothing needed sending or it was sent.
int request(tnet_conn* conn, const char* name, int option, uint8_t clear, uint8_t set,
            bool send_when_set, uint8_t test, unsigned char verb) {
  tnet_log(2, conn->handle, "%s: option %d state %#x\r\n", name, option, state_of(conn, option));
  if (!valid_option(option)) return 0;
  uint8_t& st = conn->options[option];
  // Decided from the state before it changes, so send_option_do on an option already enabled sends
  // nothing and returns 1.
  bool must_send = send_when_set ? (st & test) != 0 : (st & test) == 0;
  st = static_cast<uint8_t>((st & ~clear) | set);
  if (!must_send) return 1;
  return send_negotiation(conn, verb, option) > 0 ? 1 : 0;
}

}  // namespace

void init_option_states(tnet_conn* conn) {
  memset(conn->options, 0, sizeof conn->options);
  conn->options[kOptEcho] = kRemoteAccept;
  conn->options[kOptSuppressGoAhead] = kRemoteAccept;
  conn->options[kOptTerminalType] = kLocalAccept;
}

int process_cmd(tnet_conn* conn) {
  // With no callback the result is 0 and the library reacts to the command itself.
  int result =
      conn->callback != nullptr ? conn->callback(conn->handle, conn->cmd_buf, conn->buf_count) : 0;
  tnet_log(2, conn->handle, "process_cmd: processing %d bytes, status = %d\r\n", conn->buf_count,
           result);
  tnet_dump(2, conn->cmd_buf, conn->buf_count);
  empty_command_buffer(conn);
  return result;
}

int process_byte(tnet_conn* conn, unsigned char byte) {
  collect(conn, byte);

  switch (conn->state) {
    case 0:
      if (byte == kIAC) {
        conn->state = kIAC;
        return kByteConsumed;
      }
      // The data byte was just collected; emptying the buffer drops it, so the buffer holds only
      // command bytes.
      empty_command_buffer(conn);
      return kByteData;

    case kSB:
      // In a subnegotiation every byte stays in the buffer until an IAC, after which SE ends the
      // command.
      if (byte == kIAC) conn->state = kIAC;
      return kByteConsumed;

    case kWILL:
    case kWONT:
    case kDO:
    case kDONT: {
      // The current byte is the option, so the buffer now holds IAC, the verb and the option.
      int verb = conn->state;
      if (process_cmd(conn) == 0) {
        switch (verb) {
          case kWILL:
            process_option_will(conn, byte);
            break;
          case kWONT:
            process_option_wont(conn, byte);
            break;
          case kDO:
            process_option_do(conn, byte);
            break;
          default:
            process_option_dont(conn, byte);
            break;
        }
      }
      conn->state = 0;
      return kByteConsumed;
    }

    case kIAC:
      switch (byte) {
        case kSE: {
          // IAC SB <option> ...: a stray IAC SE has no option byte.
          int option = conn->buf_count >= 3 ? conn->cmd_buf[2] : -1;
          if (process_cmd(conn) == 0 && option == kOptTerminalType) send_terminal_type(conn);
          conn->state = 0;
          return kByteConsumed;
        }
        case kAO:
          if (process_cmd(conn) == 0) send_abort_output_mark(conn);
          conn->state = 0;
          return kByteConsumed;
        case kSB:
        case kWILL:
        case kWONT:
        case kDO:
        case kDONT:
          // Remembers the verb or SB so that the next byte is read as its option or its contents.
          conn->state = byte;
          return kByteConsumed;
        // IAC IAC is one data byte of 255, handed to the caller.
        case kIAC:
          empty_command_buffer(conn);
          conn->state = 0;
          return kByteData;
        // Any other command byte is offered to the callback, and the library has no reaction of
        // its own.
        default:
          process_cmd(conn);
          conn->state = 0;
          return kByteConsumed;
      }

    default:
      process_cmd(conn);
      conn->state = 0;
      return kByteConsumed;
  }
}

int send_option_do(tnet_conn* conn, int option) {
  // DO goes out only when the remote side is not enabled yet; both accept bits are cleared and
  // remote-wanted is set, and the enabled bit waits for the peer's WILL.
  return request(conn, "send_option_do", option, kLocalAccept | kRemoteAccept, kRemoteWanted, false,
                 kRemoteEnabled, kDO);
}

int send_option_dont(tnet_conn* conn, int option) {
  // DONT goes out only while the remote side is enabled; only remote-wanted is cleared here, and
  // process_disable clears enabled when the WONT arrives.
  return request(conn, "send_option_dont", option, kRemoteWanted, 0, true, kRemoteEnabled, kDONT);
}

int send_option_will(tnet_conn* conn, int option) {
  // WILL goes out only when the local side is not enabled yet.
  return request(conn, "send_option_will", option, 0, kLocalWanted, false, kLocalEnabled, kWILL);
}

int send_option_wont(tnet_conn* conn, int option) {
  // WONT goes out only while the local side is enabled.
  return request(conn, "send_option_wont", option, kLocalWanted, 0, true, kLocalEnabled, kWONT);
}

void process_option_will(tnet_conn* conn, int option) {
  tnet_log(2, conn->handle, "process_option_will: option %d state %#x\r\n", option,
           state_of(conn, option));
  process_enable(conn, option, kRemoteSide);
}

void process_option_wont(tnet_conn* conn, int option) {
  tnet_log(2, conn->handle, "process_option_wont: option %d state %#x\r\n", option,
           state_of(conn, option));
  process_disable(conn, option, kRemoteSide);
}

void process_option_do(tnet_conn* conn, int option) {
  tnet_log(2, conn->handle, "process_option_do: option %d state %#x\r\n", option,
           state_of(conn, option));
  process_enable(conn, option, kLocalSide);
}

void process_option_dont(tnet_conn* conn, int option) {
  tnet_log(2, conn->handle, "process_option_dont: option %d state %#x\r\n", option,
           state_of(conn, option));
  process_disable(conn, option, kLocalSide);
}

}  // namespace qelnar

using namespace qelnar;

extern "C" {

int tnet_local(tnet_handle h) {
  tnet_conn* conn = lookup(h);
  // DONT ECHO; 1 also when the peer was not echoing, since nothing then needs sending.
  return conn != nullptr ? send_option_dont(conn, kOptEcho) : -1;
}

int tnet_remote(tnet_handle h) {
  tnet_conn* conn = lookup(h);
  return conn != nullptr ? send_option_do(conn, kOptEcho) : -1;
}

int tnet_binary(tnet_handle h, int on) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  if (on) {
    int result = send_option_do(conn, kOptBinary);
    // WILL is requested only when DO succeeded, so a failed DO returns its 0 without sending WILL.
    return result > 0 ? send_option_will(conn, kOptBinary) : result;
  }
  int result = send_option_dont(conn, kOptBinary);
  return result > 0 ? send_option_wont(conn, kOptBinary) : result;
}

// Negative option numbers are refused like those above 31.
int tnet_option_status(tnet_handle h, int option) {
  tnet_conn* conn = lookup(h);
  if (conn == nullptr) return -1;
  if (option < 0 || option >= kOptionCount) {
    set_last_error(-1);
    return -1;
  }
  // The raw bits, for example kRemoteEnabled | kRemoteWanted = 10 once the peer agreed to our DO.
  return conn->options[option];
}
}
