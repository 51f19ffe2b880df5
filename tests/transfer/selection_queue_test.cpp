// Several selected files planned for the transfer queue: the names a
// target cannot take refused, VMS versions cut (the newest only), sizes
// kept where the listing gives them exactly, local files described from
// the file system, and the queue items' full paths by each end's rules.
#include "transfer/selection_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/vossik_engine.h"
#include "support/temp_dir.h"
#include "transfer/queue_runner.h"

namespace trelvo::test {
namespace {

struct Queued {
  std::vector<std::string> sources, targets;
  std::vector<std::int64_t> sizes;
  std::vector<std::string> refused;  // "name: reason"
};

Queued Plan(const FolderEnd& source, const FolderEnd& target,
            const std::vector<ChosenFile>& files) {
  const FolderCopyPlan plan = PlanSelectedFiles(source, target, files);
  EXPECT_TRUE(plan.folders.empty());
  VossikEngine engine;
  const QueuedFolderCopy queued = QueueFolderCopy(plan, {&engine, 0, 0}, {"src", "dst"});
  EXPECT_TRUE(queued.folders.failures.empty());
  Queued out;
  for (const queue::QueueItem& item : queued.items) {
    out.sources.push_back(item.source);
    out.targets.push_back(item.target);
    out.sizes.push_back(item.size);
  }
  for (const RefusedEntry& r : plan.refused)
    out.refused.push_back(r.name + ": " + std::string(RefusalText(r.reason)));
  return out;
}

using Names = std::vector<std::string>;

TEST(SelectionQueue, ServerFilesByHostType) {
  // UNIX: sizes as listed, names the target cannot take refused.
  Queued q = Plan(FolderEnd::Remote("/pub/a b", HOST_UNIX, '/'), FolderEnd::Local("/tmp/in"),
                  {{"x y.txt", "x y.txt", 10},
                   {"big.iso", "big.iso", 4294967295u},
                   {"bad\nname", "bad\nname", 3},
                   {"..", "..", 1}});
  EXPECT_EQ(q.sources, (Names{"/pub/a b/x y.txt", "/pub/a b/big.iso"}));
  EXPECT_EQ(q.targets, (Names{"/tmp/in/x y.txt", "/tmp/in/big.iso"}));
  EXPECT_EQ(q.sizes, (std::vector<std::int64_t>{10, -1}));
  EXPECT_EQ(q.refused,
            (Names{"bad\nname: the name holds a control character", "..: the name is . or .."}));

  // VMS: the file follows its folder's bracket, its size (blocks) is not
  // taken, and of two versions only the newer goes.
  q = Plan(FolderEnd::Remote("DISK$U:[SMITH.DOCS]", HOST_VMS_MULTINET, '/'),
           FolderEnd::Local("/tmp/in"),
           {{"A.TXT;1", "A.TXT", 4}, {"B.DAT;7", "B.DAT", 9}, {"A.TXT;3", "A.TXT", 5}});
  EXPECT_EQ(q.sources, (Names{"DISK$U:[SMITH.DOCS]A.TXT;3", "DISK$U:[SMITH.DOCS]B.DAT;7"}));
  EXPECT_EQ(q.targets, (Names{"/tmp/in/A.TXT", "/tmp/in/B.DAT"}));
  EXPECT_EQ(q.sizes, (std::vector<std::int64_t>{-1, -1}));
  EXPECT_EQ(q.refused, (Names{"A.TXT;1: a newer version is copied"}));
}

TEST(SelectionQueue, LocalFilesAreReadFromTheFileSystem) {
  TempDir dir;
  dir.write("from/one.txt", "12345");
  dir.write("from/two.bin", "");
  ASSERT_EQ(::mkfifo((dir.path() / "from/pipe").c_str(), 0600), 0);
  const std::string from = (dir.path() / "from").string();
  const Queued q = Plan(FolderEnd::Local(from + "/"), FolderEnd::Remote("/up", HOST_UNIX, '/'),
                        {{"one.txt", "one.txt", 999},
                         {"two.bin", "two.bin", 0},
                         {"pipe", "pipe", 0},
                         {"gone.txt", "gone.txt", 1}});
  EXPECT_EQ(q.sources, (Names{from + "/one.txt", from + "/two.bin"}));
  EXPECT_EQ(q.targets, (Names{"/up/one.txt", "/up/two.bin"}));
  EXPECT_EQ(q.sizes, (std::vector<std::int64_t>{5, 0}));
  EXPECT_EQ(q.refused, (Names{"pipe: not a regular file", "gone.txt: not a regular file"}));
}

}  // namespace
}  // namespace trelvo::test
