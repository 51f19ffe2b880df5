// Runs a shell command line for tests of whole programs: what it wrote to
// standard output (and standard error, when the line sends it there) and its
// exit status.
#pragma once

#include <string>

namespace trelvo::test {

struct CommandRun {
  std::string output;
  int status = -1;  // -1: it could not be started or did not exit normally
};

CommandRun RunCommand(const std::string& commandLine);

}  // namespace trelvo::test
