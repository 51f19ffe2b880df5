// trelvo-cli: the "ftp>" command interpreter on a terminal.
//
//   trelvo-cli [--user NAME] [--password-env VAR] [--account TEXT]
//              [--anonymous-password TEXT] [--ascii] [--timeout SECONDS]
//              [--tls | --tls=try | --tls=implicit] [--ca-file FILE]
//              [--fingerprint SHA256] [--keep-going] [-n] [--site NAME | HOST [PORT]]
//   trelvo-cli --import-sites FILE
//
// Without --user, the login of the host opened comes from ~/.netrc (-n: not
// read); the file is refused when it holds a password that others may read.
// --import-sites saves the FTP sites of a site manager file as connections.
//
// A certificate that cannot be verified is shown on a terminal, and the user
// refuses it, accepts it once or accepts it always (kept in
// $XDG_CONFIG_HOME/Kalvenor/known_certificates, owner-only, and trusted for
// that host and port on later runs; another certificate there is refused
// with a warning). A script cannot answer: such a certificate is refused,
// and --ca-file or --fingerprint make the server trusted.
//
// With HOST it starts with OPEN. Commands are read from standard input, with
// line editing and history on a terminal, as plain lines otherwise. Ctrl+C
// aborts the running transfer or listing. bye and quit, or the end of the
// input, close the connection and end the program. On a terminal the exit
// status is 0 when the last command succeeded. A script (standard input not
// a terminal) ends at its first failing command with status 1, unless the
// command's line starts with "-" (its failure is then ignored) or
// --keep-going is given (the run goes on, and still ends with 1).
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli_options.h"
#include "cmdline/cli_shell.h"
#include "cmdline/command_interpreter.h"
#include "cmdline/command_parser.h"
#include "cmdline/netrc.h"
#include "cmdline/partial_file.h"
#include "cmdline/terminal_text.h"
#include "engine/known_certificates.h"
#include "engine/tls.h"
#include "engine/vossik_engine.h"
#include "mirror_command.h"
#include "model/program_state.h"
#include "model/seams.h"
#include "model/sections.h"
#include "profile/site_import.h"
#include "progress_line.h"
#include "saved_site.h"
#include "terminal_input.h"
#include "terminal_prompts.h"

namespace {

using trelvo::cli::Options;
using trelvo::cli::ParsedArguments;

// Output lost on its way (a full disk, a broken pipe) fails the run: a
// listing that reached no one is no success.
int CheckedExit(int status) {
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  if (flushed) {
    std::fputs("trelvo-cli: writing the standard output failed\n", stderr);
  } else {
    std::fprintf(stderr, "trelvo-cli: writing the standard output: %s\n", std::strerror(error));
  }
  return status == 0 ? 1 : status;
}

// Typed UTF-8 must reach the server as typed: line editing drops bytes it
// cannot decode in the plain C locale, so that one becomes its UTF-8 form.
void TakeLocale() {
  if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_ALL, "C");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && std::strcmp(codeset, "ANSI_X3.4-1968") == 0 &&
      !std::setlocale(LC_CTYPE, "C.UTF-8")) {
    std::fputs("trelvo-cli: no UTF-8 locale; only ASCII can be typed\n", stderr);
  }
}

// Hang-up and kill: the download's part file goes and the terminal gets its
// settings back, then the program ends as the signal would have ended it.
void OnTerminate(int signal) {
  trelvo::RemovePartialFileNow();
  trelvo::cli::TerminalInput::RestoreTerminalNow();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void CatchTermination() {
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  for (int signal : {SIGHUP, SIGTERM}) {
    if (sigaction(signal, &sa, nullptr) != 0) std::perror("trelvo-cli: sigaction");
  }
}

trelvo::TreeSection& CurrentSection() {
  trelvo::AppState& app = trelvo::App();
  trelvo::Tree& tree = app.trees[static_cast<std::size_t>(app.activeTree)];
  return tree.sections[static_cast<std::size_t>(tree.current)];
}

// At each login without --user: the login of the host being opened (the
// current section's) from ~/.netrc.
void LookUpLoginsInNetrc(trelvo::cli::TerminalPrompts& prompts) {
  prompts.setLoginLookup([&prompts] {
    trelvo::NetrcLookup found =
        trelvo::LookUpNetrc(trelvo::NetrcPath(), CurrentSection().displayName.view(), ::getuid());
    if (!found.problem.empty()) prompts.note("trelvo-cli: " + found.problem);
    trelvo::cli::LoginAnswers answers;
    if (found.entry) {
      answers.user = found.entry->login;
      answers.password = found.entry->password;
      answers.account = found.entry->account;
    }
    return answers;
  });
}

// What became of the question about a certificate that cannot be verified:
// no one could answer it (a script), or the user refused the certificate
// after seeing it. Each refuses the server.
struct CertificateAnswers {
  bool unanswered = false;
  bool refused = false;
};

void SetUpEngine(trelvo::VossikEngine& engine, const Options& options, bool interactive,
                 trelvo::cli::TerminalPrompts& prompts, CertificateAnswers& certificate) {
  if (options.tlsMode) engine.setTlsMode(*options.tlsMode);
  engine.setCaFile(options.caFile);
  engine.setFingerprint(options.fingerprint);
  engine.setKnownCertificatesFile(trelvo::vossik::KnownCertificatesPath());
  if (interactive) {
    engine.setCertificateQuestion([&](const trelvo::vossik::CertificateQuestion& question) {
      const auto choice = prompts.askCertificate(question);
      certificate.refused = choice == trelvo::vossik::CertificateChoice::kRefuse;
      return choice;
    });
  } else {
    engine.setCertificateQuestion([&certificate](const auto&) {
      certificate.unanswered = true;
      return trelvo::vossik::CertificateChoice::kRefuse;
    });
  }
  if (options.timeoutSeconds > 0) {
    std::chrono::milliseconds t = std::chrono::seconds(options.timeoutSeconds);
    engine.setConnectTimeout(t);
    engine.setReplyTimeout(t);
    engine.setDataTimeout(t);
  }
}

// Why the engine's last call failed, for the shell's message.
trelvo::FailureReason LastFailure(trelvo::VossikEngine& engine,
                                  trelvo::cli::TerminalPrompts& prompts,
                                  CertificateAnswers& certificate) {
  using trelvo::vossik::FailureCause;
  switch (engine.lastFailureCause()) {
    case FailureCause::kNotSecure: {
      // Why the server was refused: the certificate's details, or the
      // server not offering TLS; not again what the user just refused.
      std::string notes = engine.lastOpenNotes();
      while (!notes.empty() && (notes.back() == '\n' || notes.back() == '\r')) notes.pop_back();
      if (!std::exchange(certificate.refused, false) && !notes.empty()) prompts.note(notes);
      if (std::exchange(certificate.unanswered, false))
        prompts.note(
            "trelvo-cli: a script cannot answer for a certificate that cannot be verified: "
            "trust the server with --ca-file FILE or --fingerprint SHA256");
      return trelvo::FailureReason::kNotSecure;
    }
    case FailureCause::kUnknownHost:
      return trelvo::FailureReason::kUnknownHost;
    case FailureCause::kConnectFailed:
      return trelvo::FailureReason::kNotReached;
    case FailureCause::kTimedOut:
      return trelvo::FailureReason::kTimedOut;
    case FailureCause::kClosedByServer:
      return trelvo::FailureReason::kClosedByServer;
    case FailureCause::kBadServer:
      return trelvo::FailureReason::kBadServer;
    default:
      return trelvo::FailureReason::kUnknown;
  }
}

// Command output on standard output, written as it comes; a command whose
// output does not end its line gets a line end, so that the next prompt
// starts a line.
class Output {
 public:
  explicit Output(trelvo::cli::ProgressLine& progress) : progress_(progress) {}

  void write(std::string_view text) {
    if (text.empty()) return;
    progress_.erase();
    std::string shown = trelvo::TerminalText(text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    lineOpen_ = shown.back() != '\n';
  }

  void endCommand() {
    if (std::exchange(lineOpen_, false)) std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  trelvo::cli::ProgressLine& progress_;
  bool lineOpen_ = false;
};

trelvo::ShellTerminal MakeTerminal(Output& output, trelvo::cli::TerminalPrompts& prompts,
                                   trelvo::cli::ProgressLine& progress,
                                   trelvo::VossikEngine& engine, CertificateAnswers& certificate) {
  trelvo::ShellTerminal terminal;
  terminal.output = [&output](std::string_view text) { output.write(text); };
  terminal.note = [&prompts](std::string_view line) {
    prompts.note("trelvo-cli: " + std::string(line));
  };
  if (progress.available()) {
    terminal.transferStarts = [&progress](std::string_view, std::optional<std::uint64_t> size) {
      progress.start(size);
    };
    terminal.transferEnds = [&progress] { progress.end(); };
  }
  terminal.runLocal = [](const std::string& command) {
    std::fflush(stdout);
    int status = std::system(command.c_str());
    if (status < 0) std::perror("trelvo-cli: system");
    return status;
  };
  terminal.lastFailure = [&] { return LastFailure(engine, prompts, certificate); };
  return terminal;
}

// The outcome of a run of commands. A script cannot look at each command's
// outcome: the first failure ends it, so that a failed connection or
// transfer never passes for success.
class RunOutcome {
 public:
  RunOutcome(bool script, bool keepGoing) : script_(script), keepGoing_(keepGoing) {}

  // Takes a command's result; true when the run ends after it.
  bool done(const trelvo::CliShell::Result& result, const std::string& command, bool failureIgnored,
            trelvo::cli::TerminalPrompts& prompts) {
    if (result.ran) lastSucceeded_ = result.succeeded;
    if (script_ && result.ran && !result.succeeded && !failureIgnored) {
      scriptFailed_ = true;
      if (!keepGoing_) {
        // A line that carries a password or an account is named by its word.
        const std::string shown =
            trelvo::RememberInHistory(command) ? command : trelvo::ParseCommandLine(command).word;
        prompts.note("trelvo-cli: \"" + shown + "\" failed: the script ends here (exit status 1)");
        return true;
      }
    }
    return result.leave;
  }

  int status() const { return (script_ ? scriptFailed_ : !lastSucceeded_) ? 1 : 0; }

 private:
  bool script_;
  bool keepGoing_;
  bool lastSucceeded_ = true;
  bool scriptFailed_ = false;
};

// Opens the host of the arguments, then runs the typed or piped commands.
int Run(Options options) {
  if (!options.site.empty()) {
    if (!trelvo::cli::UseSavedSite(options.site, options.answers, options.host, options.port,
                                   options.tlsMode))
      return trelvo::cli::kUsageError;
    options.havePort = true;
  }
  if (options.tlsMode == trelvo::TlsMode::kImplicit && !options.havePort) options.port = 990;

  // No local drives: the command line works on the "Remote Connections"
  // entry's section. Transfers start in Binary, as on every terminal client;
  // nothing here is stored in the program's settings.
  trelvo::ResetAppState(0);
  trelvo::App().transferType = options.ascii ? trelvo::kTypeAscii : trelvo::kTypeBinary;

  CatchTermination();
  trelvo::cli::TerminalInput input;
  trelvo::cli::TerminalPrompts prompts(input, options.answers);
  trelvo::cli::ProgressLine progress;
  prompts.setBeforeWrite([&progress] { progress.erase(); });
  if (options.useNetrc) LookUpLoginsInNetrc(prompts);

  trelvo::VossikEngine engine;
  CertificateAnswers certificate;
  SetUpEngine(engine, options, input.interactive(), prompts, certificate);
  trelvo::ProgramSeams seams;
  seams.engine = &engine;
  seams.prompts = &prompts;
  seams.loginDialog = &prompts;
  seams.cliDialogs = &prompts;
  seams.idleHook = [&prompts] { prompts.pumpMessages(); };
  trelvo::InstallSeams(std::move(seams));

  trelvo::CommandInterpreter interpreter;
  if (!options.anonymousPassword.empty())
    interpreter.setAnonymousPassword(options.anonymousPassword);
  trelvo::InterpreterOptions interpreterOptions;
  interpreterOptions.boxesBesideOutput = false;
  interpreterOptions.detailedGet = true;
  interpreter.setOptions(interpreterOptions);
  Output output(progress);
  interpreter.setOutputSink([&output](std::string_view text) { output.write(text); });
  interpreter.setProgressSink([&progress](std::uint64_t bytes) { progress.update(bytes); });

  trelvo::ShellTerminal terminal = MakeTerminal(output, prompts, progress, engine, certificate);
  std::int32_t mirrorStop = 0;
  terminal.mirror = [&](const std::vector<std::string>& words) {
    std::string error;
    const auto request = trelvo::cli::ReadMirrorWords(words, error);
    if (!request) {
      output.write(error + "\n");
      return false;
    }
    const trelvo::TreeSection& section = CurrentSection();
    if (!section.connected) {
      output.write("Not connected.\n");
      return false;
    }
    trelvo::cli::MirrorContext context;
    context.engine = &engine;
    context.handle = section.sessionHandle;
    context.hostType = section.hostType;
    context.separator = section.separator;
    context.output = [&output](std::string_view text) { output.write(text); };
    context.note = [&prompts](std::string_view line) { prompts.note(std::string(line)); };
    context.pump = [&prompts] { prompts.pumpMessages(); };
    context.stop = &mirrorStop;
    context.keepTimes = interpreter.keepTimes();
    return trelvo::cli::RunMirror(*request, context);
  };
  trelvo::CliShell shell(interpreter, std::move(terminal));
  shell.setTimeout(std::min({engine.settings().connectTimeout, engine.settings().replyTimeout,
                             engine.settings().dataTimeout}));
  prompts.setAbortHandler([&shell, &mirrorStop] {
    mirrorStop = 1;
    shell.abort();
  });

  if (input.interactive()) input.loadHistory(trelvo::cli::HistoryPath());

  RunOutcome outcome(!input.interactive(), options.keepGoing);
  auto done = [&](const trelvo::CliShell::Result& result, const std::string& command,
                  bool failureIgnored) {
    output.endCommand();
    return outcome.done(result, command, failureIgnored, prompts);
  };
  bool leave = false;
  if (!options.host.empty()) {
    if (options.host.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
      std::fputs("trelvo-cli: the host name holds a control character\n", stderr);
      return trelvo::cli::kUsageError;
    }
    leave = done(shell.open(options.host, options.port),
                 "open " + options.host + " " + std::to_string(options.port), false);
  }
  while (!leave) {
    auto line = input.readLine("ftp>");
    if (!line) break;
    if (line->empty()) continue;
    if (trelvo::RememberInHistory(*line)) input.remember(*line);
    // "-" before a command: its failure neither ends a script nor counts.
    const bool failureIgnored = (*line)[0] == '-';
    const std::string command = failureIgnored ? line->substr(1) : *line;
    if (command.empty()) continue;
    leave = done(shell.run(command), command, failureIgnored);
  }

  trelvo::CloseSectionSession(CurrentSection());
  input.saveHistory();
  if (input.interactive() && !leave) std::fputs("\n", stdout);
  return CheckedExit(outcome.status());
}

}  // namespace

int main(int argc, char** argv) {
  TakeLocale();
  const ParsedArguments parsed =
      trelvo::cli::ParseArguments(argc, argv, [](const char* name) { return std::getenv(name); });
  switch (parsed.action) {
    case ParsedArguments::Action::kHelp:
      std::fputs(trelvo::cli::kUsage, stdout);
      return CheckedExit(0);
    case ParsedArguments::Action::kVersion:
      std::printf("trelvo-cli %s\n", TRELVO_VERSION);
      return CheckedExit(0);
    case ParsedArguments::Action::kImportSites: {
      const trelvo::SiteImportSummary summary = trelvo::ImportSites(parsed.importFile);
      const std::string text = trelvo::FormatSiteImportSummary(summary);
      std::fputs(text.c_str(), summary.error.empty() ? stdout : stderr);
      return CheckedExit(summary.error.empty() ? 0 : 1);
    }
    case ParsedArguments::Action::kUsageError:
      if (!parsed.error.empty()) std::fprintf(stderr, "%s\n", parsed.error.c_str());
      if (parsed.showUsage) std::fputs(trelvo::cli::kUsage, stderr);
      return trelvo::cli::kUsageError;
    case ParsedArguments::Action::kRun:
      break;
  }
  return Run(parsed.options);
}
