// A real pyftpdlib server on loopback with a temporary root, and an engine
// with short time-outs, for the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/vossik_engine.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace trelvo::test {

// Collects what a download or listing hands over.
struct Collected {
  std::string data;
  std::vector<std::string> lines;
  int calls = 0;
  bool sawEnd = false;
  // Called from inside the sink on its first block, when set.
  std::function<void()> onFirstBlock;
};

int CollectSink(void* context, char* buffer, int length);
int CollectLine(void* context, char* line, int length);

// Feeds an upload from a string in pieces of at most `piece` bytes.
struct Feed {
  std::string data;
  std::size_t pos = 0;
  std::size_t piece = 1 << 20;
};
int FeedSource(void* context, char* buffer, int length);

std::string Pattern(std::size_t size);

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture();
  // Starts pyftpdlib with user alice:secret and anonymous access, and any
  // extra arguments (--handler, --address ...).
  std::unique_ptr<ServerProcess> StartServer(const TempDir& root,
                                             std::vector<std::string> extra = {});
  FtpHandle Open(const ServerProcess& server, const char* host = "127.0.0.1");
  FtpHandle Login(const ServerProcess& server, const char* host = "127.0.0.1");

  TempDir root_;
  VossikEngine engine_;
};

}  // namespace trelvo::test
