/*
 * Runs the command line through popen, reads all of its output, and turns pclose's status into the
 * exit code, or -1.
 */
#include "command_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace trelvo::test {

CommandRun RunCommand(const std::string& commandLine) {
  CommandRun run;
  std::FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace trelvo::test
