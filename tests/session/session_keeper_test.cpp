// Idle sessions against a pyftpdlib server that closes a session idle for
// 2 s: the keep-alive holds one open past that; one closed anyway is opened
// again at its next command, which goes on in the same folder; when that
// fails the host leaves the tree with the usual message.
#include "session/session_keeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "model/host_types.h"
#include "engine/vossik_engine.h"
#include "listing/listing_store.h"
#include "listing/machine_listing.h"
#include "msgwin/msgwin.h"
#include "session/folder_navigation.h"
#include "session_fixture.h"
#include "support/server_process.h"

namespace trelvo::test {
namespace {

using namespace std::chrono_literals;

// The engine's socket events (a session closed by the server) are delivered
// while the window system's loop runs; here the test runs it.
void Pump(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) mw_pump(20);
}

int Collect(void* context, char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
  return length;
}

class SessionKeeperTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    engine.setConnectTimeout(3s);
    engine.setReplyTimeout(3s);
    engine.setDataTimeout(3s);
    keeper.setFolderSource(SectionFolder);
    keeper.setReconnectNotice([this](const std::string& text) { prompts.setStatusText(text); });
    test::UseEngine(keeper);
    root.write("pub/docs/readme.txt", "hello\n");
    server = std::make_unique<ServerProcess>(
        FtpServerCommand({"--root", root.str(), "--user", "smith:pw", "--idle-timeout", "2"}));
    ASSERT_TRUE(server->ok());
  }
  void TearDown() override {
    if (IsValidHandle(section().sessionHandle)) keeper.ftp_close(section().sessionHandle);
    SessionFixture::TearDown();
  }
  // Logged in as smith in /pub, the host's line committed to the tree.
  void connect() {
    ConnectParameters p;
    p.hostName = "127.0.0.1";
    p.port = server->port();
    p.hostType = HOST_UNIX;
    p.login = "smith";
    p.password = "pw";
    p.folder = "pub";
    dialogs.connect = p;
    ASSERT_EQ(ConnectSection(std::nullopt), kConnected);
    CommitRemoteSection(0);
    ASSERT_EQ(section().currentFolder.view(), "/pub");
    handle = section().sessionHandle;
  }
  std::string reconnected() const {
    return "Reconnected to smith@127.0.0.1:" + std::to_string(server->port());
  }
  int reconnects() const {
    int n = 0;
    for (const std::string& s : prompts.statusTexts)
      if (s.rfind("Reconnected to ", 0) == 0) ++n;
    return n;
  }

  VossikEngine engine;
  SessionKeeper keeper{engine};
  TempDir root;
  std::unique_ptr<ServerProcess> server;
  FtpHandle handle = 0;
};

TEST_F(SessionKeeperTest, KeepAliveHoldsTheSessionPastTheServersIdleLimit) {
  connect();
  keeper.setKeepAliveInterval(500ms);
  int sent = 0;
  const auto end = std::chrono::steady_clock::now() + 4s;
  while (std::chrono::steady_clock::now() < end) {
    Pump(100ms);
    sent += keeper.SendKeepAlives(std::chrono::steady_clock::now());
  }
  EXPECT_GE(sent, 4);
  EXPECT_EQ(ListCurrentFolder(), 0);
  EXPECT_EQ(App().trees[0].listing.folderNames, std::vector<std::string>{"docs"});
  // The same session all along: nothing was reopened.
  EXPECT_EQ(reconnects(), 0);
  EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];

  // Nothing goes out before the interval is over.
  EXPECT_EQ(keeper.SendKeepAlives(std::chrono::steady_clock::now()), 0);
}

// Dropped while idle, found by the server's close event (the loop ran) or
// only by the next command (it did not): either way the command goes on.
TEST_F(SessionKeeperTest, ADroppedSessionIsReopenedAndTheCommandGoesOn) {
  for (const bool eventsDelivered : {true, false}) {
    SCOPED_TRACE(eventsDelivered ? "close event seen" : "found by the command");
    connect();
    auto idle = [&] {
      if (eventsDelivered)
        Pump(3s);
      else
        std::this_thread::sleep_for(3s);
    };

    idle();
    EXPECT_EQ(reconnects(), 0);
    // Into a folder below the one the session was in, and listed there.
    ASSERT_EQ(EnterRemoteFolder("docs", 0, 1), 0);
    EXPECT_EQ(prompts.statusTexts.back(), reconnected());
    ASSERT_EQ(RefreshRemoteFolder(0, 1), 0);
    EXPECT_EQ(section().currentFolder.view(), "/pub/docs");
    EXPECT_EQ(ListCurrentFolder(), 0);
    EXPECT_EQ(App().trees[0].listing.fileNames, std::vector<std::string>{"readme.txt"});
    // The reopened session's features, MLSD and MLST reach the program: no
    // fall-back to LIST was needed.
    EXPECT_TRUE(keeper.ftp_features(handle).mlst);
    EXPECT_EQ(LookUpEntry(handle, HOST_UNIX, "readme.txt", nullptr).entry.size, 6u);
    EXPECT_TRUE(UsesMachineListing(handle));

    // A download after the next drop, in that folder.
    idle();
    std::string data;
    ASSERT_EQ(keeper.ftp_get(handle, "readme.txt", Collect, &data), 0);
    EXPECT_EQ(data, "hello\n");
    EXPECT_EQ(reconnects(), 2);

    // The host stayed in the tree under its handle, and nothing was shown.
    EXPECT_EQ(FindSectionByHandle(handle).section, 1);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.texts()[0];

    keeper.ftp_close(handle);
    section().sessionHandle = 0;
    RemoveSection(0, 1);
    ASSERT_EQ(BeginRemoteSection(0), 1);
    prompts.statusTexts.clear();
  }
}

TEST_F(SessionKeeperTest, AFailedReopenTakesTheHostOut) {
  connect();
  const int count = App().trees[0].count;
  const int port = server->port();
  server.reset();
  Pump(500ms);
  EnterRemoteFolder("docs", 0, 1);
  EXPECT_EQ(reconnects(), 0);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text,
            "Connection was closed by host, please connect again:  smith@127.0.0.1:" +
                std::to_string(port));
  EXPECT_FALSE(FindSectionByHandle(handle).found());
  EXPECT_EQ(App().trees[0].count, count - 1);
}

}  // namespace
}  // namespace trelvo::test
