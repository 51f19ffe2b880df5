// The download loop against a real pyftpdlib server on loopback, and against
// a scripted engine for what no server here lists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/scripted_engine.h"
#include "tmpfs_mount.h"
#include "transfer/file_transfer.h"
#include "transfer/progress.h"
#include "transfer/transfer_loops.h"
#include "transfer/transfer_texts.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Names in `folder` left by an unfinished download or copy, sorted.
std::vector<std::string> PartFiles(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename();
    if (name.rfind(".trelvo-part-", 0) == 0 || name.find(".trelvo-part") != std::string::npos)
      out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The partial download of `name` and its record, kept for a resume.
std::vector<std::string> KeptPart(const std::string& name) {
  return {name + ".trelvo-part", name + ".trelvo-part.info"};
}

class DownloadTest : public TransferFixture {
 protected:
  void SetUp() override {
    TransferFixture::SetUp();
    server = startServer(root);
    host = addHost(0, "127.0.0.1", server->port(), "host1");
  }
  TransferJob download(std::vector<std::string> names) {
    std::vector<std::uint64_t> sizes;
    for (const auto& n : names) {
      std::error_code ec;
      sizes.push_back(fs::file_size(root.path() / n, ec));
    }
    return job(host, 0, 0, std::move(names), std::move(sizes));
  }
  std::string localPath(const std::string& name) const { return local.str() + "/" + name; }

  TempDir root;
  std::unique_ptr<ServerProcess> server;
  int host = 0;
};

TEST_F(DownloadTest, ConfirmationAndOverwriteAnswers) {
  root.write("a.txt", "new a");
  root.write("b.txt", "new b");
  root.write("c.txt", "new c");
  root.write("d.txt", "new d");
  local.write("b.txt", "old b");
  local.write("c.txt", "old c");
  local.write("d.txt", "old d");
  // A private file stays private when it is replaced.
  ASSERT_EQ(::chmod(localPath("d.txt").c_str(), 0600), 0);
  const mode_t mask = ::umask(022);
  dialogs.confirms = {ConfirmAnswer::Yes, ConfirmAnswer::YesToAll};
  dialogs.overwrites = {OverwriteAnswer::No, OverwriteAnswer::ChangeName,
                        OverwriteAnswer::YesToAll};
  dialogs.nameChanges = {std::string("c2.txt")};

  EXPECT_TRUE(DownloadSelection(download({"a.txt", "b.txt", "c.txt", "d.txt"})));

  // Names keep their case; "&No" keeps the old file, "&Change name" writes
  // beside it, "Yes to &all" replaces.
  EXPECT_EQ(local.read("a.txt"), "new a");
  EXPECT_EQ(local.read("b.txt"), "old b");
  EXPECT_EQ(local.read("c.txt"), "old c");
  EXPECT_EQ(local.read("c2.txt"), "new c");
  EXPECT_EQ(local.read("d.txt"), "new d");
  EXPECT_TRUE(PartFiles(local.path()).empty());
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(localPath("d.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(localPath("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_EQ(dialogs.confirmTexts.size(), 2u);
  EXPECT_EQ(dialogs.confirmTexts[0],
            "a.txt (/)  : Ok to get file  from server host1 To " + local.str() + "/?");
  ASSERT_EQ(dialogs.overwriteTexts.size(), 3u);
  EXPECT_EQ(dialogs.overwriteTexts[0].rfind("Ok to overwrite existing file : " +
                                                localPath("b.txt") + "(5 Bytes , last modified on ",
                                            0),
            0u)
      << dialogs.overwriteTexts[0];
  ASSERT_EQ(dialogs.nameChangesShown.size(), 1u);
  EXPECT_EQ(dialogs.nameChangesShown[0].first, localPath("c.txt"));
  // The skipped file stays selected; the others are deselected.
  EXPECT_EQ(panes.deselected, (std::vector<std::pair<int, int>>{{0, 10}, {0, 12}, {0, 13}}));
  const TransferProgress& p = Transfers().progress;
  EXPECT_EQ(p.bytesDone, p.totalBytes);
  EXPECT_EQ(p.filesTransferred, 3u);
  // Fewer than 100 bytes in all, and all of them counted: 100, not 99.
  EXPECT_EQ(dialogs.gauge.back(), 100);
  EXPECT_EQ(dialogs.lastPane(0), "Transferred d.txt (4 of 4 ) 100 %");
}

TEST_F(DownloadTest, ConfirmNoSkipsAndCancelEnds) {
  root.write("a.txt", "aaaa");
  root.write("b.txt", "bb");
  root.write("c.txt", "c");
  dialogs.confirms = {ConfirmAnswer::No, ConfirmAnswer::Cancel};
  EXPECT_FALSE(DownloadSelection(download({"a.txt", "b.txt", "c.txt"})));
  EXPECT_FALSE(fs::exists(localPath("a.txt")));
  EXPECT_FALSE(fs::exists(localPath("b.txt")));
  EXPECT_FALSE(fs::exists(localPath("c.txt")));
  EXPECT_EQ(dialogs.confirmTexts.size(), 2u);
  EXPECT_EQ(App().abortRequested, 1);
  EXPECT_EQ(Transfers().progress.bytesDone, 4u);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DownloadTest, ReadOnlyTargetsUnderYesToAll) {
  Settings().confirmCopy = false;
  root.write("w.txt", "new w");
  root.write("r.txt", "new r");
  local.write("w.txt", "old w");
  local.write("r.txt", "old r");
  fs::permissions(localPath("r.txt"), fs::perms::owner_read | fs::perms::group_read);

  // "Yes to &all" on a writable file, then the read-only one is replaced.
  dialogs.overwrites = {OverwriteAnswer::YesToAll};
  EXPECT_TRUE(DownloadSelection(download({"w.txt", "r.txt"})));
  EXPECT_EQ(local.read("w.txt"), "new w");
  EXPECT_EQ(local.read("r.txt"), "new r");

  // "Yes to &all" on the read-only file itself: the create fails.
  local.write("r.txt", "old r");
  fs::permissions(localPath("r.txt"), fs::perms::owner_read | fs::perms::group_read);
  dialogs.overwrites = {OverwriteAnswer::YesToAll};
  App().abortRequested = 0;
  EXPECT_FALSE(DownloadSelection(download({"r.txt", "w.txt"})));
  EXPECT_EQ(local.read("r.txt"), "old r");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text,
            "Unable to create file, disk may be write protected : " + localPath("r.txt"));
  EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
  EXPECT_EQ(App().abortRequested, 1);
}

TEST_F(DownloadTest, NameConversionForAColon) {
  Settings().confirmCopy = false;
  root.write("a:b.txt", "colon");
  root.write("z.txt", "zz");
  // Cancel skips the file, and the gauge still advances by its size.
  EXPECT_TRUE(DownloadSelection(download({"a:b.txt", "z.txt"})));
  ASSERT_EQ(dialogs.nameChangesShown.size(), 1u);
  EXPECT_EQ(dialogs.nameChangesShown[0],
            std::make_pair(std::string("a:b.txt"), std::string("a:b.txt")));
  EXPECT_FALSE(fs::exists(localPath("a:b.txt")));
  EXPECT_EQ(local.read("z.txt"), "zz");
  EXPECT_EQ(Transfers().progress.bytesDone, 7u);
  EXPECT_EQ(dialogs.gauge.back(), 100);  // fewer than 100 bytes, all counted

  dialogs.nameChanges = {std::string("a_b.txt")};
  EXPECT_TRUE(DownloadSelection(download({"a:b.txt"})));
  EXPECT_EQ(local.read("a_b.txt"), "colon");
}

TEST_F(DownloadTest, FreeSpaceBoundary) {
  Settings().confirmCopy = false;
  root.write("f.bin", std::string(5000, 'f'));
  std::uint64_t free = 5000 + 1024;
  test::ChangeSeams([&](ProgramSeams& s) {
    s.freeBytes = [&](const std::string&) { return std::optional<std::uint64_t>(free); };
  });
  EXPECT_FALSE(DownloadSelection(download({"f.bin"})));
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Not enough disk space to copy file"});
  EXPECT_FALSE(fs::exists(localPath("f.bin")));

  free += 1;
  App().abortRequested = 0;
  EXPECT_TRUE(DownloadSelection(download({"f.bin"})));
  EXPECT_EQ(fs::file_size(localPath("f.bin")), 5000u);
}

// Abort keeps the old file and the part already fetched; the next download
// of the unchanged file offers "&Resume", which fetches only the rest.
TEST_F(DownloadTest, AbortInTheMiddleLeavesTheOldFileAndAPartToResume) {
  Settings().confirmCopy = false;
  Settings().confirmOverwrite = false;
  engine.setBlockSize(64 * 1024);
  std::string content(4 << 20, 'n');
  for (std::size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>(i >> 12);
  root.write("big.bin", content);
  local.write("big.bin", "old");
  int pumps = 0;
  prompts.onPump = [&] {
    if (++pumps == 6) App().abortRequested = 1;
  };
  EXPECT_FALSE(DownloadSelection(download({"big.bin", "other.bin"})));
  EXPECT_EQ(local.read("big.bin"), "old");
  EXPECT_EQ(PartFiles(local.path()), KeptPart("big.bin"));
  const auto kept = fs::file_size(local.path() / "big.bin.trelvo-part");
  EXPECT_TRUE(prompts.messages.empty());  // an abort asks nothing
  EXPECT_TRUE(panes.deselected.empty());
  EXPECT_EQ(App().trees[0].sections[host].connected, 1);
  // The status bar says what stopped and what became of it.
  ShowTransferOutcome(true);
  ASSERT_FALSE(dialogs.progress.empty());
  const std::string& said = dialogs.progress.back();
  EXPECT_EQ(said.rfind("Aborted: big.bin, ", 0), 0u) << said;
  EXPECT_NE(said.find(" KB of 4.0 MB; no file done, the partial file was left in place"),
            std::string::npos)
      << said;

  App().abortRequested = 0;
  prompts.onPump = nullptr;
  Settings().confirmOverwrite = true;
  dialogs.overwrites = {OverwriteAnswer::Resume};
  ResetTransferState();
  EXPECT_TRUE(DownloadSelection(download({"big.bin"})));
  EXPECT_EQ(dialogs.resumeOffered, std::vector<bool>{true});
  EXPECT_EQ(local.read("big.bin"), content);
  EXPECT_TRUE(PartFiles(local.path()).empty());
  EXPECT_LT(kept, content.size());
}

// Files under 100 bytes end at 100 %, and the request says what it did.
TEST_F(DownloadTest, SmallFilesEndAtAHundredAndTheSummaryFollows) {
  Settings().confirmCopy = false;
  root.write("a.txt", std::string(17, 'a'));
  root.write("b.txt", std::string(40, 'b'));
  EXPECT_TRUE(DownloadSelection(download({"a.txt", "b.txt"})));
  EXPECT_EQ(dialogs.panes[0], (std::vector<std::string>{"Transferred a.txt (1 of 2 ) 99 %",
                                                        "Transferred b.txt (2 of 2 ) 100 %"}));
  ShowTransferOutcome(false);
  ASSERT_FALSE(dialogs.progress.empty());
  EXPECT_EQ(dialogs.progress.back().rfind("2 files, 57 bytes in ", 0), 0u)
      << dialogs.progress.back();
}

TEST_F(DownloadTest, ServerKilledMidFile) {
  Settings().confirmCopy = false;
  Settings().confirmOverwrite = false;
  engine.setBlockSize(64 * 1024);
  root.write("big.bin", std::string(16 << 20, 'k'));
  local.write("big.bin", "old");
  int pumps = 0;
  prompts.onPump = [&] {
    if (++pumps == 4) server->kill();
  };
  const int count = App().trees[0].count;
  EXPECT_FALSE(DownloadSelection(download({"big.bin"})));
  EXPECT_EQ(local.read("big.bin"), "old");
  EXPECT_EQ(PartFiles(local.path()), KeptPart("big.bin"));
  // The host is gone from its tree after the one message.
  EXPECT_EQ(App().trees[0].count, count - 1);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "Connection was closed by host, please connect again");
  EXPECT_EQ(prompts.messages[0].caption, "host1");
}

TEST_F(DownloadTest, LocalDiskFillsUp) {
  TempDir mountPoint;
  TmpfsMount small(mountPoint.str(), "size=1m");
  if (!small.ok()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.error();
  Settings().confirmCopy = false;
  for (int tree = 0; tree < 2; ++tree)
    App().trees[tree].sections[0].currentFolder = mountPoint.str() + "/";
  root.write("big.bin", std::string(3 << 20, 'd'));
  // Listed smaller than it is, so the space check lets it go.
  TransferJob j = job(host, 0, 0, {"big.bin"}, {1000});
  EXPECT_FALSE(DownloadSelection(j));
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Unable to write local file  "});
  EXPECT_EQ(App().abortRequested, 1);
  EXPECT_TRUE(fs::is_empty(mountPoint.path()));

  // A listed size the disk cannot hold is refused before anything is written.
  App().abortRequested = 0;
  prompts.messages.clear();
  EXPECT_FALSE(DownloadSelection(download({"big.bin"})));
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Not enough disk space to copy file"});
}

TEST_F(DownloadTest, ReadOnlyTargetFolder) {
  TempDir mountPoint;
  TmpfsMount readOnly(mountPoint.str(), "size=1m", MS_RDONLY);
  if (!readOnly.ok()) GTEST_SKIP() << "cannot mount a tmpfs here: " << readOnly.error();
  Settings().confirmCopy = false;
  App().trees[0].sections[0].currentFolder = mountPoint.str() + "/";
  root.write("a.txt", "aaa");
  EXPECT_FALSE(DownloadSelection(download({"a.txt", "a.txt"})));
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Unable to create file, disk may be write protected : " +
                                     mountPoint.str() + "/a.txt"});
  EXPECT_EQ(App().abortRequested, 1);
}

TEST_F(DownloadTest, RefusesADropBelowTheLastSection) {
  root.write("a.txt", "aaa");
  TransferJob j = download({"a.txt"});
  j.dropLine = j.lastSectionFirstItem;
  EXPECT_FALSE(DownloadSelection(j));
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Files cannot be transferred to this drop location "});
  EXPECT_FALSE(fs::exists(localPath("a.txt")));
}

// Half of the file, then 226: the size the server announced shows the cut,
// the user is told, and the older file stays.
TEST_F(DownloadTest, DataCutShortIsAFailureThatSaysSo) {
  TempDir halfRoot;
  halfRoot.write("big.bin", std::string(1 << 20, 'h'));
  auto half = startServer(halfRoot, "127.0.0.1", {"--handler", "tls_handlers.py:HalfDataHandler"});
  const int halfHost = addHost(0, "127.0.0.1", half->port(), "host2");
  Settings().confirmCopy = false;
  Settings().confirmOverwrite = false;
  App().transferType = kTypeBinary;
  local.write("big.bin", "old");
  EXPECT_FALSE(DownloadSelection(job(halfHost, 0, 0, {"big.bin"}, {1 << 20})));
  EXPECT_EQ(local.read("big.bin"), "old");
  EXPECT_EQ(PartFiles(local.path()), KeptPart("big.bin"));
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Unable to transfer file:  big.bin: "
                                                      "received 524288 of 1048576 bytes"});
}

class StallingServerTest : public TransferFixture {};

TEST_F(StallingServerTest, NoHangAndThePartIsKeptForAResume) {
  TempDir root;
  root.write("slow.bin", std::string(1 << 20, 's'));
  auto server =
      startServer(root, "127.0.0.1", {"--handler", "transfer_handlers.py:StallingHandler"});
  const int host = addHost(0, "127.0.0.1", server->port(), "host1");
  engine.setDataTimeout(std::chrono::seconds(1));
  engine.setReplyTimeout(std::chrono::seconds(1));
  Settings().confirmCopy = false;
  local.write("slow.bin", "old");
  Settings().confirmOverwrite = false;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(DownloadSelection(job(host, 0, 0, {"slow.bin"}, {1 << 20})));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(local.read("slow.bin"), "old");
  EXPECT_EQ(PartFiles(local.path()), KeptPart("slow.bin"));
  // The stuck server no longer answers either: its section is taken out.
  EXPECT_EQ(App().trees[0].count, 2);
  EXPECT_FALSE(prompts.messages.empty());
}

// A server whose names carry terminal controls or bidirectional overrides,
// and one too long for any local file: each control name goes through Name
// Conversion (cancelled: skipped), the long one is said to be too long, and
// the download goes on with the files after them.
TEST_F(TransferFixture, HostileNamesAreAskedOrRefusedAndTheRestDownloaded) {
  TempDir root;
  auto server =
      startServer(root, "127.0.0.1", {"--handler", "hostile_handlers.py:HostileNamesHandler"});
  const int host = addHost(0, "127.0.0.1", server->port(), "hostile");
  const std::string longName = "long" + std::string(10000, 'x') + ".txt";
  const std::vector<std::string> names{"first.txt",
                                       "esc\x1b[2Jclear.txt",
                                       "c1\xc2\x9b"
                                       "csi.txt",
                                       "invoice\xe2\x80\xaetxt.exe",
                                       "isolate\xe2\x81\xa6x\xe2\x81\xa9.txt",
                                       longName,
                                       "last.txt"};
  Settings().confirmCopy = false;
  EXPECT_TRUE(DownloadSelection(job(host, 0, 0, names, std::vector<std::uint64_t>(7, 20))));
  EXPECT_EQ(local.read("first.txt"), "first.txt");
  EXPECT_EQ(local.read("last.txt"), "last.txt");
  ASSERT_EQ(dialogs.nameChangesShown.size(), 4u);
  EXPECT_EQ(dialogs.nameChangesShown[3].first, names[4]);
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"File name too long: long" +
                                                      std::string(56, 'x') + "... (10008 bytes)"});
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(local.path())) kept.push_back(e.path().filename());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first.txt", "last.txt"}));
}

// What no server here lists: VMS versions and names that would leave the
// target folder.
class ScriptedDownloadTest : public TransferFixture {
 protected:
  void SetUp() override {
    TransferFixture::SetUp();
    UseEngine(scripted);
    Settings().confirmCopy = false;
  }
  ScriptedEngine scripted;
};

TEST_F(ScriptedDownloadTest, VmsVersionIsCutFromTheLocalName) {
  const int host = addSection(0, 7, "vms1", HOST_VMS_MULTINET, "DISK$USER:[PUB]");
  scripted.scriptGetData("vms data");
  EXPECT_TRUE(DownloadSelection(job(host, 0, 0, {"FOO.TXT;3"}, {8})));
  ASSERT_NE(scripted.last("ftp_get"), nullptr);
  EXPECT_EQ(scripted.last("ftp_get")->args[0], "FOO.TXT;3");
  EXPECT_EQ(local.read("FOO.TXT"), "vms data");
  EXPECT_TRUE(dialogs.nameChangesShown.empty());
}

TEST_F(ScriptedDownloadTest, NamesThatWouldLeaveTheFolder) {
  const int host = addSection(0, 7, "host1", HOST_UNIX, "/");
  scripted.scriptGetData("payload");
  const std::vector<std::string> names{"../escape", "/etc/escape", "two\nlines", "..",
                                       std::string("nul\0x", 5)};
  // Every one asks for a name; OK on the unchanged name asks again; Cancel skips.
  for (const std::string& name : names) {
    dialogs.nameChanges.push_back(name);
    dialogs.nameChanges.push_back(std::nullopt);
  }
  EXPECT_TRUE(DownloadSelection(job(host, 0, 0, names, {7, 7, 7, 7, 7})));
  EXPECT_EQ(scripted.count("ftp_get"), 0);
  EXPECT_EQ(dialogs.nameChangesShown.size(), 2 * names.size());
  EXPECT_FALSE(fs::exists(local.path().parent_path() / "escape"));
  EXPECT_TRUE(fs::is_empty(local.path()));
  EXPECT_EQ(Transfers().progress.bytesDone, 35u);

  // A plain name typed in the dialog is used as typed.
  dialogs.nameChanges = {std::string("Safe Name")};
  EXPECT_TRUE(DownloadSelection(job(host, 0, 0, {"../escape"}, {7})));
  EXPECT_EQ(local.read("Safe Name"), "payload");
}

TEST_F(ScriptedDownloadTest, DropOnASubfolderOrTheParentLine) {
  const int host = addSection(0, 7, "host1", HOST_UNIX, "/");
  fs::create_directories(local.path() / "sub");
  scripted.scriptGetData("x");
  struct Case {
    int depth, dropLine;
    std::string folderName, expected;
  };
  const std::string base = local.str() + "/";
  const std::string parent = local.path().parent_path().string() + "/";
  const Case cases[] = {
      {1, 3, "sub", base + "sub/"},  // at the root: any other line is a subfolder
      {3, 1, "", parent},            // the parent line
      {3, 2, "", base},              // the current-folder line
      {3, 4, "sub", base + "sub/"},  // a subfolder line
      {3, 0, "", base},              // the header line
      {3, 4, "../x", base},          // a tree line names one folder, never a path
  };
  for (const Case& c : cases) {
    TransferJob j = job(host, 0, 0, {"f"}, {1});
    App().trees[0].depth[0] = c.depth;
    j.dropLine = c.dropLine;
    j.lastSelection = 9;
    j.folderNameAtDrop = c.folderName;
    EXPECT_EQ(ResolveLocalTarget(j), c.expected) << c.depth << " " << c.dropLine;
  }
}

}  // namespace
}  // namespace trelvo::test
