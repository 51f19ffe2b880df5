#include "cmdline/cli_shell.h"

#include <glob.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "app/prompts.h"
#include "app/seams.h"
#include "cmdline/cli_messages.h"
#include "cmdline/host_url.h"
#include "cmdline/matching_names.h"
#include "session/ftp_engine.h"

namespace trelvo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReplyPendingMax = 8192;

std::string CrLf(std::string_view text) { return std::string(text) + "\r\n"; }

bool IsReplyLine(std::string_view line) {
  return line.size() >= 4 && line[0] >= '1' && line[0] <= '5' && line[1] >= '0' && line[1] <= '9' &&
         line[2] >= '0' && line[2] <= '9' && line[3] == ' ';
}

long Seconds(std::chrono::milliseconds t) { return static_cast<long>((t.count() + 999) / 1000); }

}  // namespace

const char* const kShellHelp =
    "Commands (names with blanks or hyphens go in double quotes: get \"my file.txt\"):\r\n"
    "  open HOST [PORT]     connect and log in (PORT 1 to 9999, otherwise 21)\r\n"
    "  close                close the connection\r\n"
    "  bye, quit            close the connection and leave\r\n"
    "  ls [-l], dir, list   list the remote folder (dir and ls -l in full)\r\n"
    "  cd FOLDER            change the remote folder\r\n"
    "  get NAME, put NAME   download, upload one file\r\n"
    "  mget PATTERN...      download the files of the remote folder that match\r\n"
    "  mput PATTERN...      upload the local files that match\r\n"
    "  delete NAME          delete a remote file\r\n"
    "  mkdir NAME, rmdir NAME  make, remove a remote folder\r\n"
    "  rename OLD NEW       rename a remote file\r\n"
    "  type [ascii|binary], bin, ascii  show or set the transfer type\r\n"
    "  account TEXT         send an account\r\n"
    "  passive [on|off]     passive only, or passive with active when refused\r\n"
    "  hash                 progress line on or off\r\n"
    "  lcd [FOLDER], lpwd   change, show the local folder\r\n"
    "  !COMMAND             run a local shell command\r\n"
    "  ?                    this help\r\n"
    "Any other line goes to the server as typed (help, pwd, syst, site ...).\r\n";

std::string ConnectFailureReason(const std::string& host, FailureReason engineReason,
                                 std::chrono::milliseconds took,
                                 std::chrono::milliseconds timeout) {
  const std::string timedOut =
      "time-out: no answer within " + std::to_string(Seconds(timeout)) + " s";
  switch (engineReason) {
    case FailureReason::kUnknownHost:
      return "unknown host";
    case FailureReason::kTimedOut:
      return timedOut;
    case FailureReason::kClosedByServer:
      return "the host closed the connection before its greeting";
    case FailureReason::kNotSecure:
      return "no trusted TLS connection";
    case FailureReason::kNotReached:
    case FailureReason::kUnknown:
      break;
  }
  if (engineReason == FailureReason::kUnknown) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) return "unknown host (" + std::string(::gai_strerror(rc)) + ")";
    ::freeaddrinfo(found);
  }
  if (timeout.count() > 0 && took + std::chrono::milliseconds(100) >= timeout) return timedOut;
  return "connection refused";
}

CliShell::CliShell(CommandInterpreter& interpreter, ShellTerminal terminal)
    : interpreter_(interpreter), terminal_(std::move(terminal)) {}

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
  if (!line.empty() && line[0] == '!') {
    std::string command(line.substr(1));
    if (command.find_first_not_of(' ') == std::string::npos) {
      const char* shell = std::getenv("SHELL");
      command = shell && *shell ? shell : "/bin/sh";
    }
    return ran(terminal_.runLocal && terminal_.runLocal(command) == 0);
  }
  if (w == "?") {
    print(kShellHelp);
    return ran(true);
  }
  if (w == "LPWD") {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
      note(std::string("lpwd: ") + std::strerror(errno));
      return ran(false);
    }
    print(CrLf(std::string("Local directory: ") + cwd));
    return ran(true);
  }
  if (w == "LCD") {
    std::string folder = WholeArgument(line);
    if (folder.empty()) {
      const char* home = std::getenv("HOME");
      folder = home ? home : "/";
    }
    if (::chdir(folder.c_str()) != 0) {
      note("lcd: " + folder + ": " + std::strerror(errno));
      return ran(false);
    }
    char cwd[PATH_MAX];
    print(CrLf(std::string("Local directory now: ") +
               (::getcwd(cwd, sizeof cwd) ? cwd : folder.c_str())));
    return ran(true);
  }
  if (w == "HASH") {
    progress_ = !progress_;
    print(progress_ ? "Progress line on\r\n" : "Progress line off\r\n");
    return ran(true);
  }
  if (w == "PASSIVE") {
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
    if (connected()) Seams().engine->ftp_set_passive(handle(), 3, passiveOnly_ ? 1 : 0);
    print(passiveOnly_
              ? "Passive mode: on (passive only)\r\n"
              : "Passive mode: off (passive first, active when the server refuses it)\r\n");
    return ran(true);
  }
  if (w == "BYE" || w == "QUIT") {
    Result r = connected() ? interpreted(cmd, line) : ran(true);
    r.leave = true;
    return r;
  }
  if (w == "DELETE") return onServer("DELE", WholeArgument(line));
  if (w == "MKDIR") return onServer("MKD", WholeArgument(line));
  if (w == "RMDIR") return onServer("RMD", WholeArgument(line));
  if (w == "MGET" || w == "MPUT") {
    std::size_t sep = line.find(' ');
    std::vector<std::string> patterns =
        SplitWords(sep == std::string_view::npos ? std::string_view() : line.substr(sep));
    if (patterns.empty()) {
      print(CrLf(std::string(cli::kGiveFileName) + "    "));
      return ran(false);
    }
    return w == "MGET" ? mget(patterns) : mput(patterns);
  }
  handled = false;
  return {};
}

CliShell::Result CliShell::onServer(const std::string& verb, const std::string& name) {
  if (name.empty()) {
    print(CrLf(std::string(cli::kGiveFileName) + "    "));
    return ran(false);
  }
  std::string line = verb + " " + name;
  ParsedCommand cmd;
  cmd.word = verb;
  return interpreted(cmd, line);
}

std::optional<std::uint64_t> CliShell::remoteSize(const std::string& name) {
  if (!progress_ || !terminal_.transferStarts || !connected()) return std::nullopt;
  // The size as the transfer will count it: in its type, which the GET
  // sets anyway (some servers give no size in ASCII).
  if (Seams().engine->ftp_set_type(handle(), App().transferType) != 0) return std::nullopt;
  char reply[512] = {};
  std::string command = "SIZE " + name;
  int result = Seams().engine->ftp_quote(handle(), command.c_str(), reply, sizeof reply);
  if (result != 0 || std::strncmp(reply, "213 ", 4) != 0) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long long size = std::strtoull(reply + 4, &end, 10);
  if (errno != 0 || end == reply + 4) return std::nullopt;
  return size;
}

CliShell::Result CliShell::transfer(const ParsedCommand& cmd, std::string_view line) {
  const bool isGet = cmd.word == "GET";
  bool watched = progress_ && terminal_.transferStarts && connected() && !cmd.first.empty();
  if (watched) {
    std::optional<std::uint64_t> size;
    if (isGet) {
      size = remoteSize(cmd.first);
    } else {
      struct stat st {};
      if (::stat(cmd.first.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        size = static_cast<std::uint64_t>(st.st_size);
      }
    }
    terminal_.transferStarts(cmd.first, size);
  }
  lastReply_.clear();
  bool wasConnected = connected();
  Clock::time_point start = Clock::now();
  CommandOutcome outcome = interpreter_.runParsed(cmd, line);
  if (watched && terminal_.transferEnds) terminal_.transferEnds();
  noteTimeOut(wasConnected, Clock::now() - start);
  if (isGet && outcome.ran && !outcome.succeeded && !aborted_ && connected() &&
      !lastReply_.empty()) {
    note(lastReply_);
  }
  return ran(outcome.succeeded);
}

CliShell::Result CliShell::interpreted(const ParsedCommand& cmd, std::string_view line) {
  const std::string& w = cmd.word;
  if (w == "OPEN" && !cmd.first.empty()) {
    // A host URL with a port of its own leaves the argument unused.
    const std::optional<HostUrl> url = SplitHostUrl(cmd.first);
    const bool portArgument = !cmd.second.empty() && (!url || url->port == 0);
    int port = CommandInterpreter::PortFromArgument(
        cmd.second, url ? StandardPort(url->mode) : kDefaultFtpPort);
    if (portArgument && std::to_string(port) != cmd.second) {
      note("port " + std::to_string(port) + " used: open takes ports 1 to 9999, not \"" +
           cmd.second + "\"");
    }
    Clock::time_point start = Clock::now();
    CommandOutcome outcome = interpreter_.runParsed(cmd, line);
    return afterOpen(cmd.first, outcome, Clock::now() - start);
  }
  if (w == "GET" || w == "PUT") return transfer(cmd, line);
  bool wasConnected = connected();
  Clock::time_point start = Clock::now();
  CommandOutcome outcome = interpreter_.runParsed(cmd, line);
  if (w != "CLOSE" && w != "BYE" && w != "QUIT") noteTimeOut(wasConnected, Clock::now() - start);
  return ran(outcome.succeeded);
}

FailureReason CliShell::lastFailure() const {
  return terminal_.lastFailure ? terminal_.lastFailure() : FailureReason::kUnknown;
}

void CliShell::noteTimeOut(bool wasConnected, Clock::duration took) {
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

namespace {

// mget's listing: the names it keeps, and the session to stop once they
// pass their limits.
struct MgetListing {
  MatchingNames& names;
  FtpHandle handle;
  bool stopped = false;
};

}  // namespace

int CliShell::TakeName(void* context, char* line, int length) {
  auto* listing = static_cast<MgetListing*>(context);
  if (listing->names.take(std::string_view(line, static_cast<std::size_t>(length)))) return 1;
  if (!listing->stopped) {
    listing->stopped = true;
    Seams().engine->ftp_abort(listing->handle);
  }
  return 0;
}

CliShell::Result CliShell::mget(const std::vector<std::string>& patterns) {
  if (!connected()) {
    if (Seams().prompts) {
      Seams().prompts->messageBox(cli::kConnectFirst, kAppTitle, Icon::Stop, Buttons::Ok);
    }
    return ran(false);
  }
  MatchingNames names(patterns, mgetLimits_);
  MgetListing listing{names, handle()};
  int result = Seams().engine->ftp_list(handle(), nullptr, 1, &TakeName, &listing);
  if (IsConnectionLost(result)) {
    Tree& tree = App().trees[static_cast<std::size_t>(App().activeTree)];
    tree.sections[static_cast<std::size_t>(tree.current)].connected = 0;
  }
  if (names.full()) {
    // Fetching part of what was asked for would pass for all of it.
    note("mget: the remote folder lists more than " + std::to_string(names.limits().names) +
         " matching names (or " + std::to_string(names.limits().bytes >> 20) +
         " MiB of them): the listing was stopped and nothing was fetched; "
         "use narrower patterns");
    return ran(false);
  }
  if (result != 0) {
    note("mget: the remote folder could not be listed" +
         (lastReply_.empty() ? std::string() : ": " + lastReply_));
    return ran(false);
  }
  bool ok = true;
  std::set<std::string> done;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    for (const std::string& name : names.names(p)) {
      if (!done.insert(name).second) continue;
      ParsedCommand get{"GET", name, ""};
      ok = transfer(get, "get " + name).succeeded && ok;
      if (aborted_ || !connected()) return ran(false);
    }
    if (!names.matched(p)) {
      note("mget: no remote file matches " + patterns[p]);
      ok = false;
    }
  }
  return ran(ok);
}

CliShell::Result CliShell::mput(const std::vector<std::string>& patterns) {
  if (!connected()) {
    if (Seams().prompts) {
      Seams().prompts->messageBox(cli::kConnectFirst, kAppTitle, Icon::Stop, Buttons::Ok);
    }
    return ran(false);
  }
  bool ok = true;
  std::set<std::string> done;
  for (const std::string& pattern : patterns) {
    glob_t found{};
    int rc = ::glob(pattern.c_str(), 0, nullptr, &found);
    bool matched = false;
    if (rc == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        std::string name = found.gl_pathv[i];
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        matched = true;
        if (!done.insert(name).second) continue;
        ParsedCommand put{"PUT", name, ""};
        ok = transfer(put, "put " + name).succeeded && ok;
        if (aborted_ || !connected()) {
          ::globfree(&found);
          return ran(false);
        }
      }
    } else if (rc != GLOB_NOMATCH) {
      note("mput: " + pattern + ": the local folder could not be read");
    }
    ::globfree(&found);
    if (!matched) {
      note("mput: no local file matches " + pattern);
      ok = false;
    }
  }
  return ran(ok);
}

bool RememberInHistory(std::string_view line) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string word = ParseCommandLine(line.substr(start)).word;
  return word != "PASS" && word != "ACCT" && word != "ACCO" && word != "ACCOUNT";
}

}  // namespace trelvo
