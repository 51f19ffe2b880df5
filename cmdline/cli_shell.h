// The "ftp>" interpreter as terminal users expect it (trelvo-cli): the
// terminal's own commands (!command, passive, hash), bye and quit that leave,
// the progress line, and the reasons behind a failure on standard error.
// Every other command, the local ones and mget and mput included, goes
// through CommandInterpreter, which the command-line window runs too. A local
// command never reaches the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/command_interpreter.h"

namespace trelvo {

// Why the engine's last call failed, as far as the engine can tell.
enum class FailureReason {
  kUnknown,
  kUnknownHost,
  kNotReached,
  kTimedOut,
  kClosedByServer,
  kNotSecure,  // no trusted TLS connection (the reason was shown already)
  kBadServer,  // the server broke the protocol (replies without end)
};

// What the shell needs from its terminal.
struct ShellTerminal {
  // Command output, CR LF line ends (as the interpreter makes it).
  OutputSink output;
  // One line of explanation for standard error.
  std::function<void(std::string_view line)> note;
  // A transfer starts (size when known) and ends; for the progress line.
  std::function<void(std::string_view name, std::optional<std::uint64_t> size)> transferStarts;
  std::function<void()> transferEnds;
  // Runs a local shell command; its exit status.
  std::function<int(const std::string& command)> runLocal;
  // Asks the engine why its last call failed (kUnknown when it cannot say).
  std::function<FailureReason()> lastFailure;
  // `mirror` with its words (the program runs it with worker connections);
  // true when every file was copied. Unset: mirror goes to the server.
  std::function<bool(const std::vector<std::string>& words)> mirror;
};

// The terminal's own commands, which `?` lists after the shared ones.
extern const char* const kShellHelp;

class CliShell {
 public:
  // Becomes the interpreter's front end (help, notes, the progress line)
  // for as long as it lives.
  CliShell(CommandInterpreter& interpreter, ShellTerminal terminal);
  ~CliShell();
  CliShell(const CliShell&) = delete;
  CliShell& operator=(const CliShell&) = delete;

  struct Result {
    bool ran = false;
    bool succeeded = false;
    bool leave = false;  // bye or quit: the program ends
  };

  // One typed line.
  Result run(std::string_view line);
  // OPEN of the program's arguments, where any port 1..65535 is allowed.
  Result open(const std::string& host, int port);
  // Ctrl+C: aborts the running transfer or listing, and the rest of an
  // mget or mput.
  void abort();

  // The engine's shortest time-out: a connection lost after at least that
  // long without an answer is reported as a time-out.
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  bool passiveOnly() const { return passiveOnly_; }

 private:
  Result local(const ParsedCommand& cmd, std::string_view line, bool& handled);
  Result interpreted(const ParsedCommand& cmd, std::string_view line);
  void transferStarts(bool download, const std::string& name);
  void transferEnds(bool download, bool succeeded);
  Result afterOpen(const std::string& host, CommandOutcome outcome,
                   std::chrono::steady_clock::duration took);
  Result ran(bool ok);
  bool connected() const;
  FtpHandle handle() const;
  void print(std::string_view text);
  void note(std::string_view text);
  std::optional<std::uint64_t> remoteSize(const std::string& name);
  void noteTimeOut(bool wasConnected, std::chrono::steady_clock::duration took);
  FailureReason lastFailure() const;
  void watchReplies();

  static int TraceReply(void* context, const char* text, int length);

  CommandInterpreter& interpreter_;
  ShellTerminal terminal_;
  std::chrono::milliseconds timeout_{0};
  bool progress_ = true;
  bool passiveOnly_ = false;
  bool aborted_ = false;
  bool watching_ = false;  // the progress line shows the running transfer
  // The server's last final reply line, for failures the interpreter only
  // counts; and the text of a reply not yet complete.
  std::string lastReply_;
  std::string replyPending_;
};

// Why a connection could not be made, for the line beside "Unable to connect
// to host :": the host name is unknown, the attempt ran into the time-out,
// the host closed it before its greeting, the host refused it, or it could
// not be protected as asked (no TLS, a certificate not trusted). The
// engine's own reason comes first; without one, the name is looked up and an
// attempt that took the whole time-out counts as one.
std::string ConnectFailureReason(const std::string& host, FailureReason engineReason,
                                 std::chrono::milliseconds took, std::chrono::milliseconds timeout);

// Whether a typed line may go into the kept history: never a line that
// carries a password or an account (PASS, ACCT, ACCOUNT typed as commands).
bool RememberInHistory(std::string_view line);

}  // namespace trelvo
