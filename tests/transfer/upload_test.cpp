// The upload loop against real pyftpdlib servers on loopback (some scripted
// to fail), and against a scripted engine for the probe of a blank name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "support/scripted_engine.h"
#include "transfer/progress.h"
#include "transfer/transfer_loops.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

class UploadTest : public TransferFixture {
 protected:
  // Each test calls start first: it launches the loopback server and registers it as host, and
  // upload() and the host field depend on both. With an empty handler the server runs as
  // configured by startServer; otherwise "--handler engine_handlers.py:<name>" selects a server
  // scripted to fail.
  void start(const std::string& handler = {}) {
    std::vector<std::string> extra;
    if (!handler.empty()) extra = {"--handler", "engine_handlers.py:" + handler};
    server = startServer(root, "127.0.0.1", extra);
    // The host is added to tree 1 under the name "host1", the caption and server name that the
    // expected messages quote.
    host = addHost(1, "127.0.0.1", server->port(), "host1");
    // Making the host current in tree 1 is what lets UploadSelection find it as the target of the
    // job.
    App().trees[1].current = host;
  }
  // Files of the local folder to the host in the lower tree.
  TransferJob upload(std::vector<std::string> names) {
    // Sizes come from the local files, one per name and in the same order, because the job takes
    // names and sizes as parallel lists.
    std::vector<std::uint64_t> sizes;
    for (const auto& n : names) {
      // The error_code overload keeps a missing file from throwing. For UnreadableSourceFile it
      // stores static_cast<uintmax_t>(-1) as the size and leaves the failure to the upload loop.
      std::error_code ec;
      sizes.push_back(fs::file_size(local.path() / n, ec));
    }
    // The job copies from tree 0 to tree 1 on the fixture's host; names and sizes are moved in, so
    // they are not used after this line.
    TransferJob j = job(0, 1, host, std::move(names), std::move(sizes));
    // firstItem and dropLine start equal, so the default drop is on the host's header line.
    // ConfirmationTextAndDropOnASubfolder moves dropLine to 5 and names the folder in order to aim
    // at "sub" instead.
    j.firstItem = 3;
    j.dropLine = 3;
    return j;
  }

  // The server's root folder, which the tests read directly to see what the server stored or kept.
  TempDir root;
  // The server is held here for the whole test so that ServerKilledMidFile can kill it halfway
  // through a transfer.
  std::unique_ptr<ServerProcess> server;
  int host = 0;
};

// Two of the three names already exist on the server, so exactly two overwrite questions are
// asked. b.txt has no clash and is stored without a question; confirmCopy is off, so no per-file
// confirmation appears.
TEST_F(UploadTest, OverwriteQuestionsAndInsertionIntoTheTargetList) {
  start();
  root.write("a.txt", "old");
  root.write("c.txt", "old c");
  local.write("a.txt", "new a");
  local.write("b.txt", "new b");
  local.write("c.txt", "new c");
  Settings().confirmCopy = false;
  TreeListing& listing = App().trees[1].listing;
  // These four lists are parallel: index 0 describes a.txt and index 1 describes c.txt. The
  // overwrite question takes the "3 Bytes" for a.txt from fileSizes.
  listing.fileNames = {"a.txt", "c.txt"};
  listing.fileSizes = {"3", "5"};
  listing.fileDates = {"x", "y"};
  listing.fileAttributes = {"-rw", "-rw"};
  // The answers are consumed in order: ChangeName for a.txt (which then takes "a2.txt" from
  // nameChanges), and No for c.txt.
  dialogs.overwrites = {OverwriteAnswer::ChangeName, OverwriteAnswer::No};
  dialogs.nameChanges = {std::string("a2.txt")};
  TransferJob j = upload({"a.txt", "b.txt", "c.txt"});
  // Dropping on the target list rather than the tree is what makes the loop insert the new entries
  // into this listing.
  j.treeDrop = false;
  j.targetIsList = true;

  EXPECT_TRUE(UploadSelection(j));

  // ChangeName stores the new data under a2.txt, so the server's a.txt keeps its old content.
  EXPECT_EQ(root.read("a.txt"), "old");
  EXPECT_EQ(root.read("a2.txt"), "new a");
  EXPECT_EQ(root.read("b.txt"), "new b");
  EXPECT_EQ(root.read("c.txt"), "old c");
  ASSERT_EQ(dialogs.overwriteTexts.size(), 2u);
  const std::string& q = dialogs.overwriteTexts[0];
  // rfind(prefix, 0) == 0 tests for a prefix only. The date in the middle comes from the server
  // and varies, so only the start and the end of the question are compared.
  EXPECT_EQ(q.rfind("Ok to overwrite existing file : a.txt(3 Bytes  last modified on ", 0), 0u)
      << q;
  // The last 18 characters are exactly ") on server host1?".
  EXPECT_EQ(q.substr(q.size() - 18), ") on server host1?") << q;
  EXPECT_EQ(dialogs.nameChangesShown[0].first, "a.txt");
  // New files stand in their sorted places with the server's entry.
  EXPECT_EQ(listing.fileNames, (std::vector<std::string>{"a.txt", "a2.txt", "b.txt", "c.txt"}));
  // Index 1 is a2.txt and index 2 is b.txt; both hold 5-byte contents ("new a" and "new b"), and
  // the size is taken from the server's entry.
  EXPECT_EQ(listing.fileSizes[1], "5");
  EXPECT_EQ(listing.fileSizes[2], "5");
  // Two redraws of pane 1 match the two files actually stored, a2.txt and b.txt.
  EXPECT_EQ(panes.redrawn, (std::vector<int>{1, 1}));
  EXPECT_EQ(panes.deselected, (std::vector<std::pair<int, int>>{{0, 10}, {0, 11}}));
  // c.txt was skipped, so the last progress line names b.txt, the second of the three selected
  // files.
  EXPECT_EQ(dialogs.lastPane(0).rfind("Transferred b.txt (2 of 3 ) ", 0), 0u);
  // The user's folder and tree are as they were.
  EXPECT_EQ(App().activeTree, 0);
}

// confirmCopy keeps its default here, so one per-file confirmation is asked and answered Yes.
TEST_F(UploadTest, ConfirmationTextAndDropOnASubfolder) {
  start();
  fs::create_directories(root.path() / "sub");
  local.write("up.txt", "up");
  dialogs.confirms = {ConfirmAnswer::Yes};
  TransferJob j = upload({"up.txt"});
  j.dropLine = 5;  // a subfolder line below the host's header
  // The folder name at the drop point becomes the target folder, shown as "(/sub)" in the
  // confirmation text.
  j.folderNameAtDrop = "sub";
  EXPECT_TRUE(UploadSelection(j));
  EXPECT_EQ(root.read("sub/up.txt"), "up");
  ASSERT_EQ(dialogs.confirmTexts.size(), 1u);
  // The double space after "server" is part of the expected text.
  EXPECT_EQ(dialogs.confirmTexts[0],
            local.str() + "/up.txt: Ok to put file on server  host1 (/sub)?");
  // Back in the folder the host was in.
  EXPECT_EQ(App().trees[1].sections[host].currentFolder.view(), "/");
}

// DiskFullHandler refuses the store before any data is sent. Ok goes on to u.bin; the Cancel given
// to its refusal ends the loop, and UploadSelection returns false.
TEST_F(UploadTest, RefusedStoreKeepsTheOldFile) {
  start("DiskFullHandler");
  root.write("t.bin", "old remote");
  local.write("t.bin", "new");
  local.write("u.bin", "new");
  Settings().confirmCopy = false;
  // With the overwrite question off, the existing t.bin on the server is sent without asking
  // first.
  Settings().confirmOverwrite = false;
  prompts.answers = {Answer::Ok, Answer::Cancel};
  EXPECT_FALSE(UploadSelection(upload({"t.bin", "u.bin"})));
  // The server refused before taking data: nothing to delete.
  EXPECT_EQ(root.read("t.bin"), "old remote");
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[0].text, "Not enough disk space to put file on server: t.bin");
  EXPECT_EQ(prompts.messages[0].caption, "host1");
  EXPECT_EQ(prompts.messages[0].buttons, Buttons::OkCancel);
  EXPECT_EQ(prompts.messages[1].text, "Not enough disk space to put file on server: u.bin");
}

// DiskFillsHandler fails the store after the data has started arriving. The single Cancel answers
// the one disk-space message.
TEST_F(UploadTest, ServerDiskFillsMidFileAndThePartialFileGoes) {
  start("DiskFillsHandler");
  local.write("big.bin", std::string(1 << 20, 'b'));
  Settings().confirmCopy = false;
  prompts.answers = {Answer::Cancel};
  EXPECT_FALSE(UploadSelection(upload({"big.bin"})));
  // Unlike the refused store, this failure leaves a partial file, and the loop deletes it from the
  // server.
  EXPECT_FALSE(fs::exists(root.path() / "big.bin"));
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Not enough disk space to put file on server: big.bin"});
  // The progress counts all 1,048,576 bytes even though the store failed at the end.
  EXPECT_EQ(Transfers().progress.bytesDone, 1u << 20);
}

TEST_F(UploadTest, AbortMidFileDeletesThePartialFile) {
  start();
  // With 64 KiB blocks the 8 MiB file takes 128 blocks, and the 2 MiB bound checked below is 32
  // blocks. Stopping before that shows the loop reacts to Abort soon after it is set, not at the
  // end of the file.
  engine.setBlockSize(64 * 1024);
  local.write("big.bin", std::string(8 << 20, 'a'));
  Settings().confirmCopy = false;
  int pumps = 0;
  // The data must stop soon after Abort, not at the end of the file: what
  // was read for the server, and the most the server's file held.
  std::uintmax_t received = 0;
  prompts.onPump = [&] {
    // The abort flag is raised on the eighth pump of the message loop, i.e. in the middle of the
    // file.
    if (++pumps == 8) App().abortRequested = 1;
    std::error_code gone;
    // The file may not exist yet, or may already have been deleted; in either case the error is
    // set and received is left unchanged.
    const std::uintmax_t size = fs::file_size(root.path() / "big.bin", gone);
    if (!gone) received = std::max(received, size);
  };
  EXPECT_FALSE(UploadSelection(upload({"big.bin"})));
  EXPECT_FALSE(fs::exists(root.path() / "big.bin"));
  // An abort shows no message box, and the connection stays up (connected is still 1).
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(App().trees[1].sections[host].connected, 1);
  EXPECT_GT(Transfers().progress.currentDone, 0u);
  EXPECT_LT(Transfers().progress.currentDone, 2u << 20);
  EXPECT_LT(received, 2u << 20);
  // The summary reports the file's 8 << 20 bytes as "8.0 MB" and says that no file was completed.
  ShowTransferOutcome(true);
  ASSERT_FALSE(dialogs.progress.empty());
  const std::string& said = dialogs.progress.back();
  EXPECT_EQ(said.rfind("Aborted: big.bin, ", 0), 0u) << said;
  EXPECT_NE(said.find(" of 8.0 MB; no file done, the partial file was deleted"), std::string::npos)
      << said;
}

TEST_F(UploadTest, ServerKilledMidFile) {
  start();
  engine.setBlockSize(64 * 1024);
  // The 16 MiB file is listed twice, and the server is killed on the sixth pump, while the first
  // copy is still being sent.
  local.write("big.bin", std::string(16 << 20, 'k'));
  Settings().confirmCopy = false;
  int pumps = 0;
  prompts.onPump = [&] {
    if (++pumps == 6) server->kill();
  };
  const int count = App().trees[1].count;
  EXPECT_FALSE(UploadSelection(upload({"big.bin", "big.bin"})));
  // The lost connection takes exactly one off tree 1's count, and the first message tells the user
  // to reconnect.
  EXPECT_EQ(App().trees[1].count, count - 1);
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages[0].text, "Connection was closed by host, please connect again");
}

// missing.bin is never written. The single Ok answers the first message, which uses the
// exclamation icon; the second message then reports that the transfer failed.
TEST_F(UploadTest, UnreadableSourceFile) {
  start();
  Settings().confirmCopy = false;
  prompts.answers = {Answer::Ok};
  TransferJob j = upload({"missing.bin"});
  EXPECT_FALSE(UploadSelection(j));
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[0].text, "Unable to open file :" + local.str() + "/missing.bin");
  EXPECT_EQ(prompts.messages[0].icon, Icon::Exclamation);
  EXPECT_EQ(prompts.messages[1].text, "Unable to transfer file:  missing.bin");
}

// No server runs here: a ScriptedEngine replaces the real one, and host sections are added
// directly with a host type and a starting folder.
class ScriptedUploadTest : public TransferFixture {};

// A blank in the name is sent as "?" in the listing probe, while the put itself uses the real name
// "my file.txt".
TEST_F(ScriptedUploadTest, BlanksAreProbedAsQuestionMarks) {
  ScriptedEngine scripted;
  UseEngine(scripted);
  const int host = addSection(1, 7, "host1", HOST_UNIX, "/");
  local.write("my file.txt", "blank");
  Settings().confirmCopy = false;
  // The scripted ls-style line supplies the size 5 and the date "Dec 14 09:00" that appear in the
  // overwrite question.
  scripted.scriptListing({"-rw-r--r--   1 u  g   5 Dec 14 09:00 my file.txt"});
  dialogs.overwrites = {OverwriteAnswer::Yes};
  // The job is built directly rather than through upload(), so firstItem and dropLine keep
  // whatever defaults job sets.
  TransferJob j = job(0, 1, host, {"my file.txt"}, {5});
  j.treeDrop = false;
  EXPECT_TRUE(UploadSelection(j));
  ASSERT_NE(scripted.last("ftp_list"), nullptr);
  EXPECT_EQ(scripted.last("ftp_list")->args[0], "my?file.txt");
  ASSERT_EQ(dialogs.overwriteTexts.size(), 1u);
  EXPECT_EQ(dialogs.overwriteTexts[0],
            "Ok to overwrite existing file : my file.txt(5 Bytes  last modified on Dec 14 09:00) "
            "on server host1?");
  // args[1] of ftp_put is the remote name; putData collects the bytes the engine received, here
  // the 5-byte content.
  EXPECT_EQ(scripted.last("ftp_put")->args[1], "my file.txt");
  EXPECT_EQ(scripted.putData, std::vector<std::string>{"blank"});
}

// IIS writes the sizes with digit-group marks; a file past 4 GiB is asked
// about with its true size.
TEST_F(ScriptedUploadTest, OverwriteQuestionShowsTheListedSizePast32Bits) {
  ScriptedEngine scripted;
  UseEngine(scripted);
  const int host = addSection(1, 7, "iis1", HOST_WINDOWS_NT, "/");
  local.write("dvd.iso", "small");
  Settings().confirmCopy = false;
  // 5,000,000,000 is larger than 2^32 (4,294,967,296). The question shows it with the commas
  // removed and no wrap-around.
  scripted.scriptListing({"12-15-26  09:15AM        5,000,000,000 dvd.iso"});
  // Answering No means no store command is ever issued.
  dialogs.overwrites = {OverwriteAnswer::No};
  TransferJob j = job(0, 1, host, {"dvd.iso"}, {5});
  j.treeDrop = false;
  EXPECT_TRUE(UploadSelection(j));
  ASSERT_EQ(dialogs.overwriteTexts.size(), 1u);
  EXPECT_EQ(dialogs.overwriteTexts[0],
            "Ok to overwrite existing file : dvd.iso(5000000000 Bytes  last modified on 12-15-26 "
            "09:15AM) on server iis1?");
  EXPECT_EQ(scripted.count("ftp_put"), 0);
}

TEST_F(ScriptedUploadTest, VmsPartialFileIsDeletedByItsNewestVersion) {
  ScriptedEngine scripted;
  UseEngine(scripted);
  // The starting folder is given in VMS form, device and directory in brackets.
  const int host = addSection(1, 7, "vms1", HOST_VMS_MULTINET, "DISK$USER:[PUB]");
  local.write("UP.TXT", "data");
  Settings().confirmCopy = false;
  Settings().confirmOverwrite = false;
  // ftp_put is scripted to fail with reply 451, which sends the loop down its partial-file
  // deletion path.
  scripted.script("ftp_put", 451);
  prompts.answers = {Answer::Cancel};
  TransferJob j = job(0, 1, host, {"UP.TXT"}, {4});
  j.treeDrop = false;
  EXPECT_FALSE(UploadSelection(j));
  ASSERT_NE(scripted.last("ftp_delete"), nullptr);
  // The delete names the file with the ";-1" version suffix and an empty directory bracket after
  // the device. Only the transfer failure reaches the user, and it is answered Cancel.
  EXPECT_EQ(scripted.last("ftp_delete")->args[0], "DISK$USER:[]UP.TXT;-1");
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Unable to transfer file:  UP.TXT"});
}

}  // namespace
}  // namespace trelvo::test
