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

#include "app/seams.h"
#include "app/sections.h"
#include "app/session_model.h"
#include "app/site_import.h"
#include "cmdline/cli_shell.h"
#include "cmdline/command_interpreter.h"
#include "cmdline/command_parser.h"
#include "cmdline/host_url.h"
#include "cmdline/netrc.h"
#include "cmdline/partial_file.h"
#include "cmdline/terminal_text.h"
#include "engine/known_certificates.h"
#include "engine/tls.h"
#include "engine/vossik_engine.h"
#include "progress_line.h"
#include "saved_site.h"
#include "terminal_input.h"
#include "terminal_prompts.h"

namespace {

constexpr int kUsageError = 2;
constexpr long kMaxTimeoutSeconds = 86400;

void Usage(std::FILE* to) {
  std::fputs(
      "usage: trelvo-cli [--user NAME] [--password-env VAR] [--account TEXT]\n"
      "                  [--anonymous-password TEXT] [--ascii] [--timeout SECONDS]\n"
      "                  [--tls | --tls=try | --tls=implicit] [--ca-file FILE]\n"
      "                  [--fingerprint SHA256] [--keep-going] [-n] [--site NAME | HOST [PORT]]\n"
      "       trelvo-cli --import-sites FILE\n"
      "  --user NAME          answer \"User Name:\" with NAME\n"
      "  --password-env VAR   answer \"Password:\" with the value of the variable VAR\n"
      "  --account TEXT       send TEXT as the account\n"
      "  --anonymous-password TEXT\n"
      "                       password sent when user name and password are empty\n"
      "  --ascii              start in ASCII (transfers start in Binary)\n"
      "  --timeout SECONDS    time-out for connecting, replies and data\n"
      "  --tls                protect the session with AUTH TLS; refuse a server without it\n"
      "  --tls=try            AUTH TLS when the server offers it\n"
      "  --tls=implicit       TLS from the first byte (default port 990)\n"
      "  --ca-file FILE       verify servers with the CA certificates in FILE (PEM)\n"
      "  --fingerprint SHA256 trust the certificate with this SHA-256 fingerprint\n"
      "  --version            print the version and exit\n"
      "  --keep-going         in a script, run on after a command fails\n"
      "  --site NAME          open the connection saved in the window under NAME, with\n"
      "                       its saved password (from the desktop keyring or the file)\n"
      "  HOST                 a name or address; ftp://HOST[:PORT], ftps://HOST[:PORT]\n"
      "                       (--tls=implicit) or ftpes://HOST[:PORT] (--tls), unless\n"
      "                       a --tls option is given; OPEN takes these forms too\n"
      "  PORT                 1 to 65535 (default 21)\n"
      "  -n                   do not read the login from ~/.netrc\n"
      "  --import-sites FILE  save the FTP sites of a site manager file (sitemanager.xml)\n"
      "                       as connections, print what was imported and skipped\n"
      "At the ftp> prompt, ? lists the commands.\n"
      "Exit status: 0 when all went well; 1 when a command failed (a failed\n"
      "connection, a refused certificate or login included) or the output could\n"
      "not be written; 2 for a wrong option or argument. When standard input is\n"
      "not a terminal, the first failing command ends the run with 1, unless its\n"
      "line starts with \"-\" (the failure is ignored) or --keep-going is given\n"
      "(the run goes on, and ends with 1). On a terminal the status is the last\n"
      "command's.\n",
      to);
}

// A whole decimal number within [low, high], or -1.
long Number(std::string_view text, long low, long high) {
  if (text.empty() || text.size() > 9) return -1;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high ? value : -1;
}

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

}  // namespace

int main(int argc, char** argv) {
  TakeLocale();
  trelvo::cli::LoginAnswers answers;
  std::string anonymousPassword;
  std::string host;
  int port = trelvo::kDefaultFtpPort;
  bool havePort = false;
  bool ascii = false;
  long timeoutSeconds = 0;
  std::optional<trelvo::TlsMode> tlsMode;
  std::string caFile;
  std::string fingerprint;
  bool keepGoing = false;
  std::string site;
  bool useNetrc = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](const char* option) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "trelvo-cli: %s needs a value\n", option);
        std::exit(kUsageError);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return CheckedExit(0);
    } else if (arg == "--version") {
      std::printf("trelvo-cli %s\n", TRELVO_VERSION);
      return CheckedExit(0);
    } else if (arg == "--import-sites") {
      const trelvo::SiteImportSummary summary = trelvo::ImportSites(value("--import-sites"));
      const std::string text = trelvo::FormatSiteImportSummary(summary);
      std::fputs(text.c_str(), summary.error.empty() ? stdout : stderr);
      return CheckedExit(summary.error.empty() ? 0 : 1);
    } else if (arg == "-n") {
      useNetrc = false;
    } else if (arg == "--user") {
      answers.user = value("--user");
    } else if (arg == "--password-env") {
      const char* name = value("--password-env");
      const char* password = std::getenv(name);
      if (!password) {
        std::fprintf(stderr, "trelvo-cli: the variable %s is not set\n", name);
        return kUsageError;
      }
      answers.password = password;
    } else if (arg == "--account") {
      answers.account = value("--account");
    } else if (arg == "--anonymous-password") {
      anonymousPassword = value("--anonymous-password");
    } else if (arg == "--ascii") {
      ascii = true;
    } else if (arg == "--timeout") {
      const char* text = value("--timeout");
      timeoutSeconds = Number(text, 1, kMaxTimeoutSeconds);
      if (timeoutSeconds < 0) {
        std::fprintf(stderr, "trelvo-cli: --timeout takes 1 to %ld seconds, not \"%s\"\n",
                     kMaxTimeoutSeconds, text);
        return kUsageError;
      }
    } else if (arg == "--tls") {
      tlsMode = trelvo::TlsMode::kExplicit;
    } else if (arg == "--tls=try") {
      tlsMode = trelvo::TlsMode::kExplicitIfOffered;
    } else if (arg == "--tls=implicit") {
      tlsMode = trelvo::TlsMode::kImplicit;
    } else if (arg == "--keep-going") {
      keepGoing = true;
    } else if (arg == "--ca-file") {
      caFile = value("--ca-file");
    } else if (arg == "--fingerprint") {
      const char* text = value("--fingerprint");
      fingerprint = trelvo::vossik::NormalizeFingerprint(text);
      if (fingerprint.empty()) {
        std::fprintf(stderr, "trelvo-cli: --fingerprint takes 32 bytes in hex, not \"%s\"\n", text);
        return kUsageError;
      }
    } else if (arg == "--site") {
      site = value("--site");
      if (site.empty()) {
        std::fputs("trelvo-cli: --site needs the name of a saved connection\n", stderr);
        return kUsageError;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "trelvo-cli: unknown option %s\n", argv[i]);
      Usage(stderr);
      return kUsageError;
    } else if (host.empty()) {
      host = arg;
      if (auto url = trelvo::SplitHostUrl(host)) {
        host = url->host;
        if (url->mode != trelvo::TlsMode::kPlain && !tlsMode) tlsMode = url->mode;
        if (url->port > 0) {
          port = url->port;
          havePort = true;
        } else if (url->port < 0) {
          std::fprintf(stderr, "trelvo-cli: the port must be a number from 1 to 65535 in \"%s\"\n",
                       argv[i]);
          return kUsageError;
        }
      }
    } else if (!havePort) {
      long value = Number(arg, 1, 65535);
      if (value < 0) {
        std::fprintf(stderr, "trelvo-cli: the port must be a number from 1 to 65535, not \"%s\"\n",
                     argv[i]);
        return kUsageError;
      }
      port = static_cast<int>(value);
      havePort = true;
    } else {
      Usage(stderr);
      return kUsageError;
    }
  }

  if (!site.empty()) {
    if (!host.empty()) {
      std::fputs("trelvo-cli: --site names the host; give no HOST beside it\n", stderr);
      return kUsageError;
    }
    if (!trelvo::cli::UseSavedSite(site, answers, host, port, tlsMode)) return kUsageError;
    havePort = true;
  }

  // No local drives: the command line works on the "Remote Connections"
  // entry's section. Transfers start in Binary, as on every terminal client;
  // nothing here is stored in the program's settings.
  trelvo::ResetAppState(0);
  trelvo::AppState& app = trelvo::App();
  app.transferType = ascii ? trelvo::kTypeAscii : trelvo::kTypeBinary;

  CatchTermination();
  trelvo::cli::TerminalInput input;
  trelvo::cli::TerminalPrompts prompts(input, answers);
  trelvo::cli::ProgressLine progress;
  prompts.setBeforeWrite([&progress] { progress.erase(); });
  if (useNetrc) {
    // The host being opened is the current section's.
    prompts.setLoginLookup([&app, &prompts] {
      const trelvo::Tree& tree = app.trees[static_cast<std::size_t>(app.activeTree)];
      const trelvo::TreeSection& section = tree.sections[static_cast<std::size_t>(tree.current)];
      trelvo::NetrcLookup found =
          trelvo::LookUpNetrc(trelvo::NetrcPath(), section.displayName.view(), ::getuid());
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
  trelvo::VossikEngine engine;
  if (tlsMode) engine.setTlsMode(*tlsMode);
  if (tlsMode == trelvo::TlsMode::kImplicit && !havePort) port = 990;
  engine.setCaFile(caFile);
  engine.setFingerprint(fingerprint);
  engine.setKnownCertificatesFile(trelvo::vossik::KnownCertificatesPath());
  // The certificate question had no one to answer it (a script), or the
  // user refused the certificate after seeing it; each refuses the server.
  bool certificateUnanswered = false;
  bool certificateRefused = false;
  if (input.interactive()) {
    engine.setCertificateQuestion([&](const trelvo::vossik::CertificateQuestion& question) {
      const auto choice = prompts.askCertificate(question);
      certificateRefused = choice == trelvo::vossik::CertificateChoice::kRefuse;
      return choice;
    });
  } else {
    engine.setCertificateQuestion([&certificateUnanswered](const auto&) {
      certificateUnanswered = true;
      return trelvo::vossik::CertificateChoice::kRefuse;
    });
  }
  if (timeoutSeconds > 0) {
    std::chrono::milliseconds t = std::chrono::seconds(timeoutSeconds);
    engine.setConnectTimeout(t);
    engine.setReplyTimeout(t);
    engine.setDataTimeout(t);
  }
  trelvo::ProgramSeams seams;
  seams.engine = &engine;
  seams.prompts = &prompts;
  seams.loginDialog = &prompts;
  seams.cliDialogs = &prompts;
  seams.idleHook = [&prompts] { prompts.pumpMessages(); };
  trelvo::InstallSeams(std::move(seams));

  trelvo::CommandInterpreter interpreter;
  if (!anonymousPassword.empty()) interpreter.setAnonymousPassword(anonymousPassword);
  trelvo::InterpreterOptions options;
  options.boxesBesideOutput = false;
  interpreter.setOptions(options);
  // Output is written as it comes; a command whose output does not end its
  // line gets a line end, so that the next prompt starts a line.
  bool lineOpen = false;
  auto write = [&progress, &lineOpen](std::string_view text) {
    if (text.empty()) return;
    progress.erase();
    std::string shown = trelvo::TerminalText(text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    lineOpen = shown.back() != '\n';
  };
  interpreter.setOutputSink(write);
  interpreter.setProgressSink([&progress](std::uint64_t bytes) { progress.update(bytes); });

  trelvo::ShellTerminal terminal;
  terminal.output = write;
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
  terminal.lastFailure = [&] {
    using trelvo::vossik::FailureCause;
    switch (engine.lastFailureCause()) {
      case FailureCause::kNotSecure: {
        // Why the server was refused: the certificate's details, or the
        // server not offering TLS; not again what the user just refused.
        std::string notes = engine.lastOpenNotes();
        while (!notes.empty() && (notes.back() == '\n' || notes.back() == '\r')) notes.pop_back();
        if (!std::exchange(certificateRefused, false) && !notes.empty()) prompts.note(notes);
        if (std::exchange(certificateUnanswered, false))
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
  };
  trelvo::CliShell shell(interpreter, terminal);
  shell.setTimeout(std::min({engine.settings().connectTimeout, engine.settings().replyTimeout,
                             engine.settings().dataTimeout}));
  prompts.setAbortHandler([&shell] { shell.abort(); });

  if (input.interactive()) input.loadHistory(trelvo::cli::HistoryPath());

  // A script cannot look at each command's outcome: the first failure ends
  // it, so that a failed connection or transfer never passes for success.
  const bool script = !input.interactive();
  bool lastSucceeded = true;
  bool scriptFailed = false;
  // True when the run ends after this command.
  auto done = [&](const trelvo::CliShell::Result& result, const std::string& command,
                  bool failureIgnored) {
    if (lineOpen) std::fputc('\n', stdout);
    lineOpen = false;
    std::fflush(stdout);
    if (result.ran) lastSucceeded = result.succeeded;
    if (script && result.ran && !result.succeeded && !failureIgnored) {
      scriptFailed = true;
      if (!keepGoing) {
        // A line that carries a password or an account is named by its word.
        const std::string shown =
            trelvo::RememberInHistory(command) ? command : trelvo::ParseCommandLine(command).word;
        prompts.note("trelvo-cli: \"" + shown + "\" failed: the script ends here (exit status 1)");
        return true;
      }
    }
    return result.leave;
  };

  bool leave = false;
  if (!host.empty()) {
    if (host.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
      std::fputs("trelvo-cli: the host name holds a control character\n", stderr);
      return kUsageError;
    }
    leave = done(shell.open(host, port), "open " + host + " " + std::to_string(port), false);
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

  trelvo::Tree& tree = app.trees[static_cast<std::size_t>(app.activeTree)];
  trelvo::CloseSectionSession(tree.sections[static_cast<std::size_t>(tree.current)]);
  input.saveHistory();
  if (input.interactive() && !leave) std::fputs("\n", stdout);
  const bool failed = script ? scriptFailed : !lastSucceeded;
  return CheckedExit(failed ? 1 : 0);
}
