/*
 * Runs a terminal shell around a CommandInterpreter: each line is first tried as a local command
 * (shell escape, hash, passive, mirror, bye/quit) and otherwise handed to the interpreter. The
 * constructor installs front-end callbacks that route interpreter notes, the last reply and
 * transfer start and end back into the shell. Once a connection opens, a trace callback on the
 * session keeps the last final server reply, so a failed download can show it. Connect failures
 * and lost connections become one line of reason text, where a time-out is told apart from a
 * refusal by the engine's reason or by how long the call took against timeout_. The connected
 * state and the handle always come from the active tree's current section.
 */
#include "cmdline/cli_shell.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "cmdline/cli_messages.h"
#include "cmdline/host_url.h"
#include "cmdline/matching_names.h"
#include "cmdline/size_time_reply.h"
#include "engine_interface/ftp_engine.h"
#include "model/prompts.h"
#include "model/seams.h"

namespace trelvo {
namespace {

using Clock = std::chrono::steady_clock;

// The cap on an unfinished reply line kept between trace calls; past it the text is dropped, so a
// reply with no newline cannot grow without end.
constexpr std::size_t kReplyPendingMax = 8192;

// A final reply line is three digits, the first 1 to 5, then a blank: "226 Done" matches, while
// "226-Done" and plain text do not.
bool IsReplyLine(std::string_view line) {
  return line.size() >= 4 && line[0] >= '1' && line[0] <= '5' && line[1] >= '0' && line[1] <= '9' &&
         line[2] >= '0' && line[2] <= '9' && line[3] == ' ';
}

// Rounds up: 1001 ms gives 2, 1000 ms gives 1.
long Seconds(std::chrono::milliseconds t) { return static_cast<long>((t.count() + 999) / 1000); }
// A time that ran into a time-out, in whole seconds: a little over is the
// wait's slice, not another second.
long SecondsUsed(std::chrono::milliseconds t) {
  // Rounds to the nearest second, at least 1: 10400 ms gives 10, 10600 ms gives 11, 200 ms gives
  // 1.
  return std::max(1L, static_cast<long>((t.count() + 500) / 1000));
}

}  // namespace

const char* const kShellHelp =
    "  bye, quit            close the connection and leave\r\n"
    "  passive [on|off]     passive only, or passive with active when refused\r\n"
    "  hash                 progress line on or off\r\n"
    "  !COMMAND             run a local shell command\r\n"
    "  mirror [-c] [-P N] REMOTE [LOCAL]     copy a remote folder's tree here\r\n"
    "  mirror -R [-c] [-P N] LOCAL [REMOTE]  copy a local folder's tree there\r\n";

std::string ConnectFailureReason(const std::string& host, FailureReason engineReason,
                                 std::chrono::milliseconds took,
                                 std::chrono::milliseconds timeout) {
  // The time the open took, not the shortest time-out: the greeting is
  // awaited for the reply time-out, which may be longer.
  const std::string timedOut =
      "time-out: no answer within " + std::to_string(SecondsUsed(took)) + " s";
  // Reasons the engine knows map straight to a text; kNotReached and kUnknown fall through to the
  // checks below.
  switch (engineReason) {
    case FailureReason::kUnknownHost:
      return "unknown host";
    case FailureReason::kTimedOut:
      return timedOut;
    case FailureReason::kClosedByServer:
      return "the host closed the connection before its greeting";
    case FailureReason::kNotSecure:
      return "no trusted TLS connection";
    case FailureReason::kBadServer:
      return "the server sent replies without end instead of its greeting";
    case FailureReason::kNotReached:
    case FailureReason::kUnknown:
      break;
  }
  // Only an unknown reason resolves the host again: a name the resolver rejects is reported with
  // its error text, and a resolved one goes on to the time check.
  if (engineReason == FailureReason::kUnknown) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) return "unknown host (" + std::string(::gai_strerror(rc)) + ")";
    ::freeaddrinfo(found);
  }
  // Coming within 100 ms of the time-out counts as hitting it: with 30000 ms, an open that took
  // 29950 ms is a time-out, while one that took 2000 ms is a refusal.
  if (timeout.count() > 0 && took + std::chrono::milliseconds(100) >= timeout) return timedOut;
  return "connection refused";
}

CliShell::CliShell(CommandInterpreter& interpreter, ShellTerminal terminal)
    : interpreter_(interpreter), terminal_(std::move(terminal)) {
  FrontEnd frontEnd;
  frontEnd.moreHelp = kShellHelp;
  frontEnd.note = [this](std::string_view line) { note(line); };
  frontEnd.lastReply = [this] { return lastReply_; };
  frontEnd.transferStarts = [this](bool download, const std::string& name) {
    transferStarts(download, name);
  };
  frontEnd.transferEnds = [this](bool download, bool ok) { transferEnds(download, ok); };
  interpreter_.setFrontEnd(std::move(frontEnd));
}

// Clears the front end so its callbacks, which capture this, are not called after the shell is
// gone.
CliShell::~CliShell() { interpreter_.setFrontEnd({}); }

bool CliShell::connected() const {
  const Tree& tree = App().trees[static_cast<std::size_t>(App().activeTree)];
  return tree.sections[static_cast<std::size_t>(tree.current)].connected != 0;
}

FtpHandle CliShell::handle() const {
  const Tree& tree = App().trees[static_cast<std::size_t>(App().activeTree)];
  return tree.sections[static_cast<std::size_t>(tree.current)].sessionHandle;
}

void CliShell::print(std::string_view text) {
  if (terminal_.output) terminal_.output(text);
}

void CliShell::note(std::string_view text) {
  if (terminal_.note) terminal_.note(text);
}

CliShell::Result CliShell::ran(bool ok) {
  Result r;
  r.ran = true;
  r.succeeded = ok;
  return r;
}

void CliShell::abort() {
  aborted_ = true;
  interpreter_.abort();
}

// Reply text can arrive split anywhere, so it is appended and only complete lines are scanned; the
// last final reply line, with CR stripped, becomes lastReply_, and the unfinished tail waits for
// the next call.
int CliShell::TraceReply(void* context, const char* text, int length) {
  auto* self = static_cast<CliShell*>(context);
  self->replyPending_.append(text, static_cast<std::size_t>(length));
  std::size_t start = 0;
  for (std::size_t end; (end = self->replyPending_.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string_view line(self->replyPending_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (IsReplyLine(line)) self->lastReply_ = std::string(line);
  }
  self->replyPending_.erase(0, start);
  if (self->replyPending_.size() > kReplyPendingMax) self->replyPending_.clear();
  return 1;
}

void CliShell::watchReplies() {
  lastReply_.clear();
  replyPending_.clear();
  Seams().engine->ftp_set_trace(handle(), &TraceReply, this);
}

CliShell::Result CliShell::afterOpen(const std::string& host, CommandOutcome outcome,
                                     Clock::duration took) {
  // A successful open also applies passive-only mode here, since ftp_set_passive acts on one
  // session at a time.
  if (interpreter_.connectFailed()) {
    note(ConnectFailureReason(host, lastFailure(),
                              std::chrono::duration_cast<std::chrono::milliseconds>(took),
                              timeout_));
  }
  if (connected()) {
    watchReplies();
    if (passiveOnly_) Seams().engine->ftp_set_passive(handle(), 3, 1);
  }
  Result r;
  r.ran = outcome.ran;
  r.succeeded = outcome.succeeded;
  return r;
}

CliShell::Result CliShell::open(const std::string& host, int port) {
  aborted_ = false;
  Clock::time_point start = Clock::now();
  CommandOutcome outcome = interpreter_.openHost(host, port);
  return afterOpen(host, outcome, Clock::now() - start);
}

CliShell::Result CliShell::run(std::string_view line) {
  // aborted_ is reset for each command, so an abort in an earlier command does not hide the next
  // download's failure reply.
  aborted_ = false;
  ParsedCommand cmd = ParseCommandLineQuoted(line);
  bool handled = false;
  Result r = local(cmd, line, handled);
  if (handled) return r;
  return interpreted(cmd, line);
}

CliShell::Result CliShell::local(const ParsedCommand& cmd, std::string_view line, bool& handled) {
  handled = true;
  const std::string& w = cmd.word;
  // Tested on the raw line, not the parsed word; a blank command runs $SHELL, or /bin/sh when that
  // is unset or empty.
  if (!line.empty() && line[0] == '!') {
    std::string command(line.substr(1));
    if (command.find_first_not_of(' ') == std::string::npos) {
      const char* shell = std::getenv("SHELL");
      command = shell && *shell ? shell : "/bin/sh";
    }
    return ran(terminal_.runLocal && terminal_.runLocal(command) == 0);
  }
  if (w == "HASH") {
    progress_ = !progress_;
    print(progress_ ? "Progress line on\r\n" : "Progress line off\r\n");
    return ran(true);
  }
  if (w == "PASSIVE") {
    // No argument toggles the mode; any other word leaves it unchanged and prints the usage.
    std::string arg = ToUpperAscii(WholeArgument(line));
    if (arg == "ON") {
      passiveOnly_ = true;
    } else if (arg == "OFF") {
      passiveOnly_ = false;
    } else if (arg.empty()) {
      passiveOnly_ = !passiveOnly_;
    } else {
      print("Usage: passive [on|off]\r\n");
      return ran(false);
    }
    // A live session gets the change at once; afterOpen applies it to later sessions.
    if (connected()) Seams().engine->ftp_set_passive(handle(), 3, passiveOnly_ ? 1 : 0);
    print(passiveOnly_
              ? "Passive mode: on (passive only)\r\n"
              : "Passive mode: off (passive first, active when the server refuses it)\r\n");
    return ran(true);
  }
  // Without a terminal mirror handler, MIRROR goes on to the interpreter.
  if (w == "MIRROR" && terminal_.mirror) {
    const std::size_t blank = line.find(' ');
    return ran(terminal_.mirror(
        SplitWords(blank == std::string_view::npos ? std::string_view() : line.substr(blank))));
  }
  if (w == "BYE" || w == "QUIT") {
    // When connected, the interpreter closes first; either way the result tells the caller to
    // leave.
    Result r = connected() ? interpreted(cmd, line) : ran(true);
    r.leave = true;
    return r;
  }
  handled = false;
  return {};
}

std::optional<std::uint64_t> CliShell::remoteSize(const std::string& name) {
  // Costs a SIZE round trip, so it is asked only when a progress line will show; any failure means
  // an unknown size, not an error.
  if (!progress_ || !terminal_.transferStarts || !connected()) return std::nullopt;
  // The size as the transfer will count it: in its type, which the GET
  // sets anyway (some servers give no size in ASCII).
  if (Seams().engine->ftp_set_type(handle(), App().transferType) != 0) return std::nullopt;
  char reply[512] = {};
  std::string command = "SIZE " + name;
  int result = Seams().engine->ftp_quote(handle(), command.c_str(), reply, sizeof reply);
  // Forces a terminator in case the reply filled the buffer.
  reply[sizeof reply - 1] = '\0';
  const SizeTimeReply read = ReadSizeReply(reply);
  if (result != 0 || read.kind != SizeTimeReply::Kind::kValue) return std::nullopt;
  return read.size;
}

void CliShell::transferStarts(bool download, const std::string& name) {
  watching_ = progress_ && terminal_.transferStarts && connected();
  if (watching_) {
    std::optional<std::uint64_t> size;
    if (download) {
      size = remoteSize(name);
    } else {
      // For an upload the name is a local path; only a regular file gives a size.
      struct stat st {};
      if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        size = static_cast<std::uint64_t>(st.st_size);
      }
    }
    terminal_.transferStarts(name, size);
  }
  // Cleared so that a failure reply comes from this transfer and not from an earlier command.
  lastReply_.clear();
}

void CliShell::transferEnds(bool download, bool succeeded) {
  // exchange resets watching_, so the terminal's transferEnds runs at most once for each progress
  // line started.
  if (std::exchange(watching_, false) && terminal_.transferEnds) terminal_.transferEnds();
  // The last reply is shown only for a download that failed without an abort and left the
  // connection open.
  if (download && !succeeded && !aborted_ && connected() && !lastReply_.empty()) note(lastReply_);
}

CliShell::Result CliShell::interpreted(const ParsedCommand& cmd, std::string_view line) {
  const std::string& w = cmd.word;
  if (w == "OPEN" && !cmd.first.empty()) {
    // A host URL with a port of its own leaves the argument unused.
    const std::optional<HostUrl> url = SplitHostUrl(cmd.first);
    // The port argument counts only when the host text has no port of its own; the fallback is the
    // URL's standard port or the FTP default.
    const bool portArgument = !cmd.second.empty() && (!url || url->port == 0);
    int port = CommandInterpreter::PortFromArgument(
        cmd.second, url ? StandardPort(url->mode) : kDefaultFtpPort);
    // Notes the port used whenever it, written back as digits, differs from the argument text.
    if (portArgument && std::to_string(port) != cmd.second) {
      note("port " + std::to_string(port) + " used: open takes ports 1 to 9999, not \"" +
           cmd.second + "\"");
    }
    Clock::time_point start = Clock::now();
    CommandOutcome outcome = interpreter_.runParsed(cmd, line);
    return afterOpen(cmd.first, outcome, Clock::now() - start);
  }
  bool wasConnected = connected();
  Clock::time_point start = Clock::now();
  CommandOutcome outcome = interpreter_.runParsed(cmd, line);
  // These commands end the connection on purpose, so they are not checked for a time-out.
  if (w != "CLOSE" && w != "BYE" && w != "QUIT") noteTimeOut(wasConnected, Clock::now() - start);
  return ran(outcome.succeeded);
}

FailureReason CliShell::lastFailure() const {
  return terminal_.lastFailure ? terminal_.lastFailure() : FailureReason::kUnknown;
}

void CliShell::noteTimeOut(bool wasConnected, Clock::duration took) {
  // Only a connection lost during this command is considered.
  if (!wasConnected || connected()) return;
  // A time-out and a closed connection give the same result. The engine
  // tells them apart when it can; otherwise a loss that came only after the
  // whole time-out is one.
  FailureReason reason = lastFailure();
  bool timedOut = reason == FailureReason::kTimedOut ||
                  (reason == FailureReason::kUnknown && timeout_.count() > 0 &&
                   took + std::chrono::milliseconds(100) >= timeout_);
  if (timedOut) {
    note("time-out: the server did not answer within " + std::to_string(Seconds(timeout_)) + " s");
  }
}

// Blank lines and lines for which CarriesSecret holds stay out of the history.
bool RememberInHistory(std::string_view line) {
  return line.find_first_not_of(' ') != std::string_view::npos && !CarriesSecret(line);
}

}  // namespace trelvo
