// Copies between two real pyftpdlib servers on two loopback addresses
// (127.0.0.2 and 127.0.0.3, the client on 127.0.0.1): directly when both
// allow it, through the client's staging store when one refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "transfer/transfer_loops.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

class HostCopyTest : public TransferFixture {
 protected:
  void start(bool permitForeign) {
    std::vector<std::string> extra;
    if (permitForeign) extra.push_back("--permit-foreign");
    sourceServer = startServer(sourceRoot, "127.0.0.2", extra);
    targetServer = startServer(targetRoot, "127.0.0.3", extra);
    source = addHost(0, "127.0.0.2", sourceServer->port(), "source-host");
    target = addHost(1, "127.0.0.3", targetServer->port(), "target-host");
    App().trees[0].current = source;
  }
  TransferJob copy(std::vector<std::string> names) {
    std::vector<std::uint64_t> sizes;
    for (const auto& n : names) sizes.push_back(fs::file_size(sourceRoot.path() / n));
    TransferJob j = job(source, 1, target, std::move(names), std::move(sizes));
    j.treeDrop = false;
    j.targetIsList = true;
    j.dropLine = -1;
    return j;
  }

  TempDir sourceRoot;
  TempDir targetRoot;
  std::unique_ptr<ServerProcess> sourceServer;
  std::unique_ptr<ServerProcess> targetServer;
  int source = 0;
  int target = 0;
};

TEST_F(HostCopyTest, DirectBetweenTwoServers) {
  start(true);
  sourceRoot.write("a.txt", "direct a");
  sourceRoot.write("big.bin", std::string(300000, 'B'));
  dialogs.confirms = {ConfirmAnswer::YesToAll};
  EXPECT_TRUE(CopyBetweenHosts(copy({"a.txt", "big.bin"})));
  EXPECT_EQ(targetRoot.read("a.txt"), "direct a");
  EXPECT_EQ(fs::file_size(targetRoot.path() / "big.bin"), 300000u);
  EXPECT_TRUE(prompts.messages.empty());  // no indirect question
  ASSERT_EQ(dialogs.confirmTexts.size(), 1u);
  EXPECT_EQ(dialogs.confirmTexts[0], "a.txt (/)  : Ok to get file  from server source-host To /?");
  EXPECT_EQ(Transfers().progress.bytesDone, 300008u);
  EXPECT_EQ(panes.deselected, (std::vector<std::pair<int, int>>{{0, 10}, {0, 11}}));
  EXPECT_EQ(App().trees[1].listing.fileNames, (std::vector<std::string>{"a.txt", "big.bin"}));
  EXPECT_EQ(App().activeTree, 0);
}

TEST_F(HostCopyTest, ThroughTheClientWhenAServerRefuses) {
  start(false);
  sourceRoot.write("small.txt", "in memory");
  sourceRoot.write("empty.txt", "");
  sourceRoot.write("large.bin", std::string(70000, 'L'));
  Settings().confirmCopy = false;
  prompts.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
  int stagingSeen = 0;
  const std::string staging = Transfers().stagingPath;
  prompts.onPump = [&] {
    if (fs::exists(staging)) ++stagingSeen;
  };
  EXPECT_TRUE(CopyBetweenHosts(copy({"small.txt", "empty.txt", "large.bin"})));
  EXPECT_EQ(targetRoot.read("small.txt"), "in memory");
  EXPECT_EQ(targetRoot.read("empty.txt"), "");
  EXPECT_EQ(fs::file_size(targetRoot.path() / "large.bin"), 70000u);
  ASSERT_EQ(prompts.messages.size(), 3u);
  EXPECT_EQ(prompts.messages[0].text,
            "Unable to transfer file directly(passive mode), do you want indirect transfer thru "
            "local system :  small.txt?");
  EXPECT_EQ(prompts.messages[0].caption, "source-host");
  EXPECT_EQ(prompts.messages[0].buttons, Buttons::YesNoCancel);
  // The large file went through the staging file, which is gone again.
  EXPECT_GT(stagingSeen, 0);
  EXPECT_FALSE(fs::exists(staging));
  // Each file counts once although its bytes passed twice.
  EXPECT_EQ(Transfers().progress.bytesDone, 70009u);
  EXPECT_EQ(Transfers().progress.totalBytes, 70009u);
}

TEST_F(HostCopyTest, IndirectQuestionNoSkipsAndCancelEnds) {
  start(false);
  sourceRoot.write("a.txt", "aaa");
  sourceRoot.write("b.txt", "bbbb");
  sourceRoot.write("c.txt", "c");
  Settings().confirmCopy = false;
  prompts.answers = {Answer::No, Answer::Cancel};
  EXPECT_FALSE(CopyBetweenHosts(copy({"a.txt", "b.txt", "c.txt"})));
  EXPECT_TRUE(fs::is_empty(targetRoot.path()));
  EXPECT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(App().abortRequested, 1);
  EXPECT_EQ(Transfers().progress.bytesDone, 3u);
}

TEST_F(HostCopyTest, SameFolderOfTheSameHostIsRefused) {
  start(true);
  sourceRoot.write("a.txt", "aaa");
  TransferJob j = copy({"a.txt"});
  j.targetTree = 0;
  j.targetSection = source;
  EXPECT_FALSE(CopyBetweenHosts(j));
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Files cannot be transferred to this drop location "});
  EXPECT_EQ(App().abortRequested, 1);
}

}  // namespace
}  // namespace trelvo::test
