// Starts a helper server process for a test and stops it again.
//
// The child is started with its own process group and must print a line
// "PORT <n>" on standard output once it listens (further lines are ignored).
// The destructor kills the whole group and reaps it, so a failing test never
// leaves a server behind.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace trelvo::test {

class ServerProcess {
 public:
  // argv[0] is looked up on the PATH. Waits up to `startup` for the PORT line.
  explicit ServerProcess(std::vector<std::string> argv,
                         std::chrono::milliseconds startup = std::chrono::seconds(15));
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  int pid() const { return pid_; }
  // Everything the child printed on standard output so far (after the PORT line).
  const std::string& startupOutput() const { return output_; }

  void kill();  // SIGKILL the group now (a server that dies mid-transfer)
  void stop();  // SIGTERM, then SIGKILL after a grace period

 private:
  int pid_ = -1;
  int port_ = 0;
  int outFd_ = -1;
  std::string output_;
};

// The interpreter that has Debian's pyftpdlib (the one on the PATH may not).
std::string DebianPython();

// Starts tests/servers/ftpserver.py with the given extra arguments
// (see that script's --help). Root folder, users and personas are arguments.
std::vector<std::string> FtpServerCommand(const std::vector<std::string>& args);

}  // namespace trelvo::test
