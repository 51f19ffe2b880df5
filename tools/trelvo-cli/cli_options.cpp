/*
 * Turns argv into a ParsedArguments value without acting on it: ParseArguments walks the arguments
 * once, Refused and Acting build the early-exit results, Number checks decimal ranges, and
 * TakeHost splits a host URL into host, port and TLS mode. Options fill one Options value, and a
 * repeated option overwrites the earlier one. The first argument that does not start with "-" is
 * the host, the second is the port, and any further one is refused. --site and a HOST are checked
 * against each other only after the whole line has been read.
 */
#include "cli_options.h"

#include <string_view>

#include "cmdline/host_url.h"
#include "engine/tls.h"

namespace trelvo::cli {
namespace {

// Upper bound for --timeout: one day in seconds.
constexpr long kMaxTimeoutSeconds = 86400;

// A whole decimal number within [low, high], or -1.
long Number(std::string_view text, long low, long high) {
  // Nine digits at most keep value * 10 from overflowing even a 32-bit long. Leading zeros pass,
  // so "0080" gives 80. Signs and spaces are refused, and "65536" with a high of 65535 gives -1.
  if (text.empty() || text.size() > 9) return -1;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high ? value : -1;
}

// The usage-error result; showUsage makes main print the usage text after the message.
ParsedArguments Refused(std::string error, bool showUsage = false) {
  ParsedArguments parsed;
  parsed.action = ParsedArguments::Action::kUsageError;
  parsed.error = std::move(error);
  parsed.showUsage = showUsage;
  return parsed;
}

ParsedArguments Acting(ParsedArguments::Action action) {
  ParsedArguments parsed;
  parsed.action = action;
  return parsed;
}

// HOST as given: a name or address, or a host URL that may bring a port and
// a TLS mode (an option given before or after it wins over the mode).
std::optional<std::string> TakeHost(Options& options, std::string_view arg) {
  // The argument stays the host unchanged when SplitHostUrl finds no URL in it.
  options.host = arg;
  if (auto url = SplitHostUrl(options.host)) {
    options.host = url->host;
    // The URL's mode fills only an unset tlsMode. A --tls option read later overwrites it, so an
    // option wins whether it comes before or after the URL. A plain URL leaves tlsMode unset.
    if (url->mode != TlsMode::kPlain && !options.tlsMode) options.tlsMode = url->mode;
    // A positive port also sets havePort, so a following PORT argument falls through to the
    // refusal for one argument too many. A port of 0 means the URL had none, and a negative port
    // means its port text was wrong.
    if (url->port > 0) {
      options.port = url->port;
      options.havePort = true;
    } else if (url->port < 0) {
      return "trelvo-cli: the port must be a number from 1 to 65535 in \"" + std::string(arg) +
             "\"";
    }
  }
  return std::nullopt;
}

}  // namespace

const char* const kUsage =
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
    "command's.\n";

ParsedArguments ParseArguments(int argc, const char* const* argv,
                               const EnvironmentLookup& environment) {
  using Action = ParsedArguments::Action;
  ParsedArguments parsed;
  Options& options = parsed.options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The option's value, the next argument; null when there is none.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto noValue = [&] { return Refused("trelvo-cli: " + std::string(arg) + " needs a value"); };
    if (arg == "--help" || arg == "-h") {
      // --help and --version end the reading, and nothing after them is checked.
      return Acting(Action::kHelp);
    } else if (arg == "--version") {
      return Acting(Action::kVersion);
    } else if (arg == "--import-sites") {
      const char* file = value();
      if (!file) return noValue();
      // The import result starts from a fresh ParsedArguments, so options read before
      // --import-sites are dropped.
      ParsedArguments import = Acting(Action::kImportSites);
      import.importFile = file;
      return import;
    } else if (arg == "-n") {
      options.useNetrc = false;
    } else if (arg == "--user") {
      const char* user = value();
      if (!user) return noValue();
      options.answers.user = user;
    } else if (arg == "--password-env") {
      const char* name = value();
      if (!name) return noValue();
      // The variable is read while the arguments are parsed. A variable that is set but empty
      // gives an empty password, and only an unset one is refused.
      const char* password = environment(name);
      if (!password)
        return Refused("trelvo-cli: the variable " + std::string(name) + " is not set");
      options.answers.password = password;
    } else if (arg == "--account") {
      const char* account = value();
      if (!account) return noValue();
      options.answers.account = account;
    } else if (arg == "--anonymous-password") {
      const char* password = value();
      if (!password) return noValue();
      options.anonymousPassword = password;
    } else if (arg == "--ascii") {
      options.ascii = true;
    } else if (arg == "--timeout") {
      const char* text = value();
      if (!text) return noValue();
      // Number returns -1 for anything outside 1 to 86400, so 0 is refused too. A negative stored
      // value marks the error.
      options.timeoutSeconds = Number(text, 1, kMaxTimeoutSeconds);
      if (options.timeoutSeconds < 0) {
        return Refused("trelvo-cli: --timeout takes 1 to " + std::to_string(kMaxTimeoutSeconds) +
                       " seconds, not \"" + text + "\"");
      }
    } else if (arg == "--tls") {
      options.tlsMode = TlsMode::kExplicit;
    } else if (arg == "--tls=try") {
      options.tlsMode = TlsMode::kExplicitIfOffered;
    } else if (arg == "--tls=implicit") {
      options.tlsMode = TlsMode::kImplicit;
    } else if (arg == "--keep-going") {
      options.keepGoing = true;
    } else if (arg == "--ca-file") {
      const char* file = value();
      if (!file) return noValue();
      options.caFile = file;
    } else if (arg == "--fingerprint") {
      const char* text = value();
      if (!text) return noValue();
      options.fingerprint = vossik::NormalizeFingerprint(text);
      // An empty result of the normalization counts as a refused fingerprint.
      if (options.fingerprint.empty()) {
        return Refused("trelvo-cli: --fingerprint takes 32 bytes in hex, not \"" +
                       std::string(text) + "\"");
      }
    } else if (arg == "--site") {
      const char* name = value();
      if (!name) return noValue();
      options.site = name;
      // `--site ""` is refused because an empty site would read as no site in Run and after this
      // loop.
      if (options.site.empty())
        return Refused("trelvo-cli: --site needs the name of a saved connection");
    } else if (!arg.empty() && arg[0] == '-') {
      return Refused("trelvo-cli: unknown option " + std::string(arg), true);
    } else if (options.host.empty()) {
      if (auto error = TakeHost(options, arg)) return Refused(std::move(*error));
    } else if (!options.havePort) {
      const long port = Number(arg, 1, 65535);
      if (port < 0) {
        return Refused("trelvo-cli: the port must be a number from 1 to 65535, not \"" +
                       std::string(arg) + "\"");
      }
      options.port = static_cast<int>(port);
      options.havePort = true;
    } else {
      // One argument too many: no message, only the usage text.
      return Refused("", true);
    }
  }
  // Checked after the loop so that --site and HOST clash in either order.
  if (!options.site.empty() && !options.host.empty())
    return Refused("trelvo-cli: --site names the host; give no HOST beside it");
  return parsed;
}

}  // namespace trelvo::cli
