// Servers that misbehave on purpose: floods, intruders on the data port and
// stalls. The engine must end each call in bounded time and memory, and say
// why.
#include <chrono>

#include "engine_fixture.h"

namespace trelvo::test {
namespace {

using vossik::FailureCause;
using std::chrono::seconds;

class HostileServers : public EngineFixture {};

TEST_F(HostileServers, AFloodOfRepliesOrNoiseEndsTheCall) {
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:FloodHandler"});
  struct Case {
    const char* command;
    FailureCause cause;
  } cases[] = {
      // Complete "150 x" lines without end: the queue of replies is bounded.
      {"NOOP", FailureCause::kBadServer},
      // Lines that are no replies, faster than they can be read: the reply
      // time-out still holds.
      {"STAT", FailureCause::kTimedOut},
  };
  for (const auto& c : cases) {
    const FtpHandle h = Login(*server);
    const auto start = std::chrono::steady_clock::now();
    char reply[64];
    EXPECT_EQ(engine_.ftp_quote(h, c.command, reply, sizeof reply), -3) << c.command;
    EXPECT_EQ(engine_.lastFailureCause(), c.cause) << c.command;
    // The fixture's reply time-out is 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(15)) << c.command;
    EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 3);
  }
}

}  // namespace
}  // namespace trelvo::test
