// Copies between two local folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "transfer/transfer_loops.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

class LocalCopyTest : public TransferFixture {
 protected:
  // Both trees' first sections start in src/ and dst/, with trailing slashes, which also appear in
  // the confirmation text.
  void SetUp() override {
    TransferFixture::SetUp();
    fs::create_directories(local.path() / "src");
    fs::create_directories(local.path() / "dst");
    App().trees[0].sections[0].currentFolder = src();
    App().trees[1].sections[0].currentFolder = dst();
  }
  std::string src() const { return local.str() + "/src/"; }
  std::string dst() const { return local.str() + "/dst/"; }
  TransferJob copy(std::vector<std::string> names) {
    std::vector<std::uint64_t> sizes;
    for (const auto& n : names) {
      std::error_code ec;
      // The error_code form keeps a missing source from throwing; that test then sets the size
      // itself.
      sizes.push_back(fs::file_size(src() + n, ec));
    }
    TransferJob j = job(0, 1, 0, std::move(names), std::move(sizes));
    j.treeDrop = false;
    j.targetIsList = true;
    return j;
  }
};

TEST_F(LocalCopyTest, ConfirmOverwriteAndNoRate) {
  local.write("src/a.txt", "new a");
  local.write("src/b.txt", "new b");
  local.write("src/c.txt", std::string(3 << 20, 'c'));
  local.write("dst/b.txt", "old b");
  // Yes answers a.txt, and YesToAll covers b.txt and c.txt; the No to overwriting keeps the old
  // b.txt.
  dialogs.confirms = {ConfirmAnswer::Yes, ConfirmAnswer::YesToAll};
  dialogs.overwrites = {OverwriteAnswer::No};
  EXPECT_TRUE(CopyLocalSelection(copy({"a.txt", "b.txt", "c.txt"})));
  EXPECT_EQ(local.read("dst/a.txt"), "new a");
  EXPECT_EQ(local.read("dst/b.txt"), "old b");
  EXPECT_EQ(fs::file_size(dst() + "c.txt"), 3u << 20);
  ASSERT_EQ(dialogs.confirmTexts.size(), 2u);
  EXPECT_EQ(dialogs.confirmTexts[0], src() + "a.txt : Ok to copy file  To " + dst() + "?");
  EXPECT_EQ(panes.deselected, (std::vector<std::pair<int, int>>{{0, 10}, {0, 12}}));
  // Pane 0 and the gauge move; pane 2 keeps the selection summary.
  EXPECT_EQ(dialogs.lastPane(0), "Transferred c.txt (3 of 3 ) 100 %");
  EXPECT_TRUE(dialogs.panes[2].empty());
  EXPECT_FALSE(Transfers().rateSuppressed);
}

TEST_F(LocalCopyTest, SameFolderIsRefused) {
  local.write("src/a.txt", "a");
  // The target tree is pointed at src/ so that source and target are the same folder.
  App().trees[1].sections[0].currentFolder = src();
  EXPECT_FALSE(CopyLocalSelection(copy({"a.txt"})));
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Files cannot be transferred to this drop location "});
}

TEST_F(LocalCopyTest, MissingSourceLeavesNoEmptyTarget) {
  local.write("dst/gone.txt", "old");
  Settings().confirmCopy = false;
  Settings().confirmOverwrite = false;
  TransferJob j = copy({"gone.txt"});
  // With the size given as 10, the failed file's bytes still count as done, as checked below.
  j.sizes = {10};
  EXPECT_FALSE(CopyLocalSelection(j));
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Unable to open file :" + src() + "gone.txt"});
  EXPECT_EQ(local.read("dst/gone.txt"), "old");
  EXPECT_EQ(App().abortRequested, 1);
  EXPECT_EQ(Transfers().progress.bytesDone, 10u);
}

}  // namespace
}  // namespace trelvo::test
