// Servers that misbehave on purpose: floods, intruders on the data port and
// stalls. The engine must end each call in bounded time and memory, and say
// why.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "engine_fixture.h"

namespace trelvo::test {
namespace {

using std::chrono::seconds;
using vossik::FailureCause;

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

int AppendTrace(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 1;
}

// A download whose data stop coming: the data time-out ends it as a
// time-out, and a server that then leaves ABOR unanswered is not waited
// for as long as the reply time-out.
TEST_F(HostileServers, AStalledDownloadEndsAsATimeOutSoon) {
  root_.write("big.bin", Pattern(256 * 1024));
  engine_.setDataTimeout(seconds(1));
  engine_.setReplyTimeout(seconds(40));
  struct Case {
    const char* abor;
    int result;
  } cases[] = {{"answer", 426}, {"ignore", -3}};
  for (const auto& c : cases) {
    auto server = StartServer(root_, {"--handler", "engine_handlers.py:StallHandler", "--option",
                                      std::string("abor=") + c.abor});
    const FtpHandle h = Login(*server);
    ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
    std::string trace;
    ASSERT_EQ(engine_.ftp_set_trace(h, AppendTrace, &trace), 0);
    Collected got;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine_.ftp_get(h, "big.bin", CollectSink, &got), c.result) << c.abor;
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(20)) << c.abor;
    EXPECT_EQ(engine_.lastFailureCause(), FailureCause::kTimedOut) << c.abor;
    EXPECT_STREQ(vossik::DescribeFailure(engine_.lastFailureCause()), "timed out");
    EXPECT_NE(trace.find("timed out"), std::string::npos) << trace;
    EXPECT_FALSE(got.sawEnd);
    engine_.ftp_close(h);  // before the trace text goes
  }
}

// Watches the trace for the EPRT command and, before the server has even
// read it, connects to the announced port from 127.0.0.2 and delivers a
// listing of its own.
struct Intruder {
  std::string trace;
  bool connected = false;

  static int OnTrace(void* context, const char* text, int length) {
    auto* self = static_cast<Intruder*>(context);
    self->trace.append(text, static_cast<std::size_t>(length));
    int port = 0;
    if (!self->connected && std::sscanf(text, "EPRT |1|127.0.0.1|%d|", &port) == 1)
      self->connected = ConnectAndSend(port);
    return 1;
  }

  static bool ConnectAndSend(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const char listing[] = "intruder.txt\r\n";
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                    ::send(fd, listing, sizeof listing - 1, MSG_NOSIGNAL) == sizeof listing - 1;
    ::close(fd);
    return ok;
  }
};

TEST_F(HostileServers, ActiveModeTakesTheDataConnectionFromTheServerOnly) {
  root_.write("a.txt", "x");
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:NoPassiveHandler"});
  const FtpHandle h = Login(*server);
  Intruder intruder;
  ASSERT_EQ(engine_.ftp_set_trace(h, Intruder::OnTrace, &intruder), 0);
  Collected names;
  ASSERT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0);
  ASSERT_TRUE(intruder.connected) << intruder.trace;
  EXPECT_EQ(names.lines, std::vector<std::string>{"a.txt"});
  EXPECT_NE(intruder.trace.find("127.0.0.2"), std::string::npos) << intruder.trace;
}

}  // namespace
}  // namespace trelvo::test
