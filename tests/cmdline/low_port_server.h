// A real pyftpdlib server for the command-line tests. OPEN only reaches
// ports up to 9999, so the server is started on a free port below 10000.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace trelvo::test {

inline std::unique_ptr<ServerProcess> StartLowPortFtpServer(std::vector<std::string> args) {
  std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> port(2100, 9999);
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::vector<std::string> withPort = args;
    withPort.push_back("--port");
    withPort.push_back(std::to_string(port(pick)));
    auto server = std::make_unique<ServerProcess>(FtpServerCommand(withPort));
    if (server->ok()) return server;
  }
  return nullptr;
}

}  // namespace trelvo::test
