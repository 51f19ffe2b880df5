// What one step of an engine call came to, kept apart from the interface's
// integers until the call returns: a reply (the server's, or one made up
// here for a failure found before asking), a connection already gone, one
// lost during the call, or a stop asked for by the caller.
#pragma once

namespace trelvo::vossik {

// Why the last call did not succeed, for callers that show more than the
// result (a time-out and a closed connection both give -3).
enum class FailureCause {
  kNone,              // it succeeded
  kUnknownHost,       // the host name did not resolve
  kConnectFailed,     // the server could not be reached (refused, unreachable, no answer)
  kServerReply,       // the server refused; the result is its reply code
  kRefusedHere,       // refused before asking the server (an unsafe or missing argument)
  kNoDataConnection,  // no data connection could be made
  kNotConnected,      // the control connection was already gone
  kClosedByServer,    // the server closed or reset a connection
  kTimedOut,          // no reply, no data connection or no data within its time-out
  kBadServer,         // the server broke the protocol (a flood of replies)
  kStopped,           // stopped by the caller: ftp_abort, or a callback that took nothing
  kLocalError,        // a local failure (the capture file)
  kNotSecure,         // TLS was required and not offered, failed, or the certificate is not trusted
  kIncomplete,        // the data ended early or may have been cut short (the reason tells)
};

// A short English phrase for messages: "timed out", "closed by the server"...
const char* DescribeFailure(FailureCause cause);

class Outcome {
 public:
  enum class Kind { kReply, kGone, kLost, kStopped };

  // The call did what was asked.
  static Outcome Success() { return Outcome(Kind::kReply, 0, FailureCause::kNone); }
  // The server's reply, to be judged by the step that asked.
  static Outcome Reply(int code) { return Outcome(Kind::kReply, code, FailureCause::kServerReply); }
  // A failure code made up here, as a server would give it.
  static Outcome Failure(int code, FailureCause cause) {
    return Outcome(Kind::kReply, code, cause);
  }
  static Outcome Gone() { return Outcome(Kind::kGone, 3, FailureCause::kNotConnected); }
  static Outcome Lost(FailureCause why) { return Outcome(Kind::kLost, -3, why); }
  static Outcome Stopped() { return Outcome(Kind::kStopped, 0, FailureCause::kStopped); }

  Kind kind() const { return kind_; }
  bool isReply() const { return kind_ == Kind::kReply; }
  bool stopped() const { return kind_ == Kind::kStopped; }
  bool succeeded() const { return kind_ == Kind::kReply && code_ == 0; }
  // The reply code (0 after Success, 3 / -3 for a gone or lost connection).
  int code() const { return code_; }
  FailureCause cause() const { return cause_; }
  // A reply that `accept` takes for success becomes Success().
  template <typename Accept>
  Outcome judged(Accept accept) const {
    return isReply() && code_ >= 100 && accept(code_) ? Success() : *this;
  }

  // The interface's integer: 0, a reply code, 3 or -3. A stop ends as the
  // 426 of an aborted transfer.
  int result() const { return kind_ == Kind::kStopped ? 426 : code_; }

 private:
  Outcome(Kind kind, int code, FailureCause cause) : kind_(kind), code_(code), cause_(cause) {}

  Kind kind_;
  int code_;
  FailureCause cause_;
};

}  // namespace trelvo::vossik
