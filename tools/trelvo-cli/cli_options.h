// trelvo-cli's command line: the options read out of argv, with the message
// for each one that is wrong. Reading them does nothing yet (no connection,
// no file): the program acts on the result.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cmdline/command_interpreter.h"
#include "login_answers.h"
#include "engine_interface/ftp_engine.h"

namespace trelvo::cli {

// Exit status of a wrong option or argument.
constexpr int kUsageError = 2;

struct Options {
  LoginAnswers answers;  // --user, --password-env, --account
  std::string anonymousPassword;
  std::string host;
  int port = kDefaultFtpPort;
  bool havePort = false;
  bool ascii = false;
  long timeoutSeconds = 0;  // 0: the engine's own time-outs
  std::optional<TlsMode> tlsMode;
  std::string caFile;
  std::string fingerprint;  // normalized, "AB:CD:..."
  bool keepGoing = false;
  std::string site;
  bool useNetrc = true;
};

struct ParsedArguments {
  enum class Action {
    kRun,          // open `options.host` (if any) and read commands
    kHelp,         // --help: the usage on standard output
    kVersion,      // --version
    kImportSites,  // --import-sites `importFile`
    kUsageError,   // `error` (when not empty), then the usage when `showUsage`
  };
  Action action = Action::kRun;
  Options options;
  std::string importFile;
  std::string error;  // one line, without its line end
  bool showUsage = false;
};

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Reads argv from left to right; --help, --version and --import-sites act at
// once (what follows them is not read), as does the first wrong argument.
ParsedArguments ParseArguments(int argc, const char* const* argv,
                               const EnvironmentLookup& environment);

// The text of --help.
extern const char* const kUsage;

}  // namespace trelvo::cli
