// trelvo-cli: the "ftp>" command interpreter on a terminal.
//
//   trelvo-cli [--user NAME] [--password-env VAR] [--account TEXT]
//              [--anonymous-password TEXT] [HOST [PORT]]
//
// With HOST it starts with OPEN. Commands are read from standard input, with
// line editing and history on a terminal, as plain lines otherwise. Ctrl+C
// aborts the running transfer or listing. At the end of the input the
// connection is closed; the exit status is 0 when the last command succeeded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/seams.h"
#include "app/session_model.h"
#include "cmdline/command_interpreter.h"
#include "engine/vossik_engine.h"
#include "terminal_input.h"
#include "terminal_prompts.h"

namespace {

constexpr int kUsageError = 2;

void Usage(std::FILE* to) {
  std::fputs(
      "usage: trelvo-cli [--user NAME] [--password-env VAR] [--account TEXT]\n"
      "                  [--anonymous-password TEXT] [HOST [PORT]]\n"
      "  --user NAME          answer \"User Name:\" with NAME\n"
      "  --password-env VAR   answer \"Password:\" with the value of the variable VAR\n"
      "  --account TEXT       answer \"Account (if any):\" with TEXT\n"
      "  --anonymous-password TEXT\n"
      "                       password sent when user name and password are empty\n",
      to);
}

// The output in the terminal's line ends, ending in a line end.
void PrintOutput(std::string_view output) {
  std::string text;
  text.reserve(output.size() + 1);
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
    text += output[i];
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  trelvo::cli::LoginAnswers answers;
  std::string anonymousPassword;
  std::string host;
  std::string port;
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
      return 0;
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
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "trelvo-cli: unknown option %s\n", argv[i]);
      Usage(stderr);
      return kUsageError;
    } else if (host.empty()) {
      host = arg;
    } else if (port.empty()) {
      port = arg;
    } else {
      Usage(stderr);
      return kUsageError;
    }
  }

  // No local drives: the command line works on the "Remote Connections"
  // entry's section.
  trelvo::ResetAppState(0);
  trelvo::cli::TerminalInput input;
  trelvo::cli::TerminalPrompts prompts(input, answers);
  trelvo::VossikEngine engine;
  trelvo::ProgramSeams seams;
  seams.engine = &engine;
  seams.prompts = &prompts;
  seams.loginDialog = &prompts;
  seams.cliDialogs = &prompts;
  seams.idleHook = [&prompts] { prompts.pumpMessages(); };
  trelvo::InstallSeams(std::move(seams));

  trelvo::AppState& app = trelvo::App();
  trelvo::CommandInterpreter interpreter;
  if (!anonymousPassword.empty()) interpreter.setAnonymousPassword(anonymousPassword);
  prompts.setAbortHandler([&interpreter] { interpreter.abort(); });

  bool lastSucceeded = true;
  auto run = [&](std::string_view line) {
    trelvo::CommandOutcome outcome = interpreter.enterLine(line);
    if (!outcome.ran) return;
    lastSucceeded = outcome.succeeded;
    if (outcome.outputShown) PrintOutput(interpreter.commandOutput());
  };

  if (!host.empty()) run("open " + host + (port.empty() ? "" : " " + port));
  while (auto line = input.readLine("ftp>", true)) {
    if (line->empty()) continue;
    run(*line);
  }

  trelvo::Tree& tree = app.trees[static_cast<std::size_t>(app.activeTree)];
  trelvo::TreeSection& section = tree.sections[static_cast<std::size_t>(tree.current)];
  if (section.connected) {
    section.connected = 0;
    engine.ftp_close(section.sessionHandle);
  }
  if (input.interactive()) std::fputs("\n", stdout);
  return lastSucceeded ? 0 : 1;
}
