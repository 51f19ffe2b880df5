/*
 * Runs a helper server as a child in its own process group, reads the child's standard output
 * through a pipe until a "PORT <n>" line gives the port or the startup time runs out, and later
 * ends the whole group. stop() and kill() return at once when pid_ is not positive, so a failed
 * start or an earlier kill leaves the destructor's stop() with nothing to do.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trelvo::test {

ServerProcess::ServerProcess(std::vector<std::string> argv, std::chrono::milliseconds startup) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("ServerProcess: pipe2");
    return;
  }
  pid_ = fork();
  if (pid_ < 0) {
    std::perror("ServerProcess: fork");
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid_ == 0) {
    // Child and parent both set the group, so whichever runs first, the group exists before the
    // parent can signal -pid_.
    setpgid(0, 0);
    // The copy dup2 makes has no close-on-exec flag, so standard output alone of the pipe survives
    // the exec.
    dup2(fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "ServerProcess: exec %s: %s\n", args[0], std::strerror(errno));
    // _exit skips the atexit handlers and stream flushes the child inherited; 127 is the usual
    // status for a command that could not run.
    _exit(127);
  }
  setpgid(pid_, pid_);
  close(fds[1]);
  outFd_ = fds[0];

  auto deadline = std::chrono::steady_clock::now() + startup;
  std::string line;
  while (port_ == 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Each poll waits only for the time left, so the whole wait stays within startup; an
    // interrupted poll retries, and a timeout or error ends the wait.
    pollfd p{outFd_, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char c;
    // One byte at a time, so nothing after the PORT line is pulled out of the pipe; a partial line
    // at end of file is dropped.
    ssize_t r = read(outFd_, &c, 1);
    if (r <= 0) break;
    if (c != '\n') {
      line += c;
      continue;
    }
    // Lines before the PORT line are kept in output_; a PORT line whose number parses as 0 keeps
    // the loop running.
    if (line.rfind("PORT ", 0) == 0)
      port_ = std::atoi(line.c_str() + 5);
    else
      output_ += line + "\n";
    line.clear();
  }
  if (port_ == 0)
    std::fprintf(stderr, "ServerProcess: %s did not report a port\n", argv[0].c_str());
}

ServerProcess::~ServerProcess() {
  stop();
  if (outFd_ >= 0) close(outFd_);
}

void ServerProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ServerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  // Up to 100 checks 20 ms apart, about two seconds, before falling back to kill().
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      ::kill(-pid_, SIGKILL);  // strays of the group
      pid_ = -1;
      return;
    }
    usleep(20000);
  }
  kill();
}

std::string DebianPython() { return "/usr/bin/python3"; }

std::vector<std::string> FtpServerCommand(const std::vector<std::string>& args) {
  // -u keeps Python's standard output unbuffered, so the PORT line reaches the pipe at once
  // instead of waiting in a buffer.
  std::vector<std::string> cmd{DebianPython(), "-u",
                               std::string(TRELVO_TEST_SERVERS_DIR) + "/ftpserver.py"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

}  // namespace trelvo::test
