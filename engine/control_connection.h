// The control connection of one session, carried by the telnet library:
// commands out, replies in, and every line of the dialogue copied to the
// trace callback and the capture file (passwords and accounts masked).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engine/reply.h"
#include "engine_interface/ftp_engine.h"
#include "telnet/qelnar.h"

namespace trelvo::vossik {

class ControlConnection {
 public:
  ControlConnection() = default;
  ~ControlConnection();
  ControlConnection(const ControlConnection&) = delete;
  ControlConnection& operator=(const ControlConnection&) = delete;

  // Takes over an open telnet connection.
  void attach(tnet_handle handle) { handle_ = handle; }
  tnet_handle handle() const { return handle_; }
  bool isOpen() const { return handle_ != 0; }

  // Sends one command line (CR LF included). IAC bytes are doubled as the
  // telnet protocol wants. False when the connection is gone.
  bool send(std::string_view line);
  // The Telnet Synch that precedes ABOR: IAC IP in band, then IAC DM as
  // urgent data so the server skips whatever it still has to read.
  bool sendSynch();
  enum class ReadState { kOpen, kClosed, kFlooded };
  // Reads whatever has arrived into the reply assembler, but not past
  // `until`: a server that sends without pause cannot hold the caller here.
  // kClosed once the server has closed the connection or it failed;
  // kFlooded when it sent more replies than anyone waits for.
  ReadState readAvailable(std::chrono::steady_clock::time_point until);
  bool nextReply(FtpReply& out) { return replies_.next(out); }
  // Drops replies nobody waits for any more (late answers after a time-out).
  void discardPending();

  // A line of the engine's own for the trace (not the capture file, which
  // holds the dialogue only): why a connection was dropped or refused.
  void note(std::string_view text);
  // The notes made while no trace was set (the connection was opened, or
  // refused, before anyone could set one).
  const std::string& untracedNotes() const { return untraced_; }

  // Graceful close, or a reset when `reset` is set.
  void close(bool reset);

  // A new trace is first given the notes made before it was set.
  void setTrace(FtpTraceCallback cb, void* context);
  // Starts writing the dialogue to `path`: a regular file of this user, not
  // a symbolic link, created or made owner-only (0600) and emptied.
  // Returns 0 or the errno value of the failure.
  int startCapture(const char* path);
  // Returns 0, or the errno value of a failed close.
  int stopCapture();

 private:
  void record(std::string_view text);

  tnet_handle handle_ = 0;
  ReplyAssembler replies_;
  FtpTraceCallback trace_ = nullptr;
  void* traceContext_ = nullptr;
  int captureFd_ = -1;
  std::string untraced_;
};

}  // namespace trelvo::vossik
