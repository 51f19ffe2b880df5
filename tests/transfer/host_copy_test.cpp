// Copies between two real pyftpdlib servers on two loopback addresses
// (127.0.0.2 and 127.0.0.3, the client on 127.0.0.1): directly when both
// allow it, through the client's staging store when one refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/test_certificate.h"
#include "transfer/transfer_loops.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Runs a source and a target server on separate loopback addresses, each added as a host section
// in its own tree.
class HostCopyTest : public TransferFixture {
 protected:
  // Without --permit-foreign on both servers, the direct copy fails and the client asks whether to
  // copy indirectly. The copy starts from the source section, made current in tree 0.
  void start(bool permitForeign) {
    std::vector<std::string> extra;
    if (permitForeign) extra.push_back("--permit-foreign");
    sourceServer = startServer(sourceRoot, "127.0.0.2", extra);
    targetServer = startServer(targetRoot, "127.0.0.3", extra);
    source = addHost(0, "127.0.0.2", sourceServer->port(), "source-host");
    target = addHost(1, "127.0.0.3", targetServer->port(), "target-host");
    App().trees[0].current = source;
  }
  // Sizes are read from the source root; fs::file_size throws when a name is missing there.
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
  // YesToAll answers the first confirmation for all files, so exactly one confirmation text is
  // recorded.
  dialogs.confirms = {ConfirmAnswer::YesToAll};
  EXPECT_TRUE(CopyBetweenHosts(copy({"a.txt", "big.bin"})));
  EXPECT_EQ(targetRoot.read("a.txt"), "direct a");
  EXPECT_EQ(fs::file_size(targetRoot.path() / "big.bin"), 300000u);
  EXPECT_TRUE(prompts.messages.empty());  // no indirect question
  ASSERT_EQ(dialogs.confirmTexts.size(), 1u);
  EXPECT_EQ(dialogs.confirmTexts[0], "a.txt (/)  : Ok to get file  from server source-host To /?");
  // 8 bytes of "direct a" plus 300000 of big.bin.
  EXPECT_EQ(Transfers().progress.bytesDone, 300008u);
  EXPECT_EQ(panes.deselected, (std::vector<std::pair<int, int>>{{0, 10}, {0, 11}}));
  EXPECT_EQ(App().trees[1].listing.fileNames, (std::vector<std::string>{"a.txt", "big.bin"}));
  EXPECT_EQ(App().activeTree, 0);
}

// Each of the three files asks the indirect question once and is answered Yes.
TEST_F(HostCopyTest, ThroughTheClientWhenAServerRefuses) {
  start(false);
  sourceRoot.write("small.txt", "in memory");
  sourceRoot.write("empty.txt", "");
  sourceRoot.write("large.bin", std::string(70000, 'L'));
  Settings().confirmCopy = false;
  prompts.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
  int stagingSeen = 0;
  const std::string staging = Seams().stagingPath;
  // Checked at each pump while the copy runs, so the staging file counts as seen only while it
  // exists mid-copy.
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
  // No skips a.txt, and Cancel at b.txt ends the run, so c.txt is never asked about.
  prompts.answers = {Answer::No, Answer::Cancel};
  EXPECT_FALSE(CopyBetweenHosts(copy({"a.txt", "b.txt", "c.txt"})));
  EXPECT_TRUE(fs::is_empty(targetRoot.path()));
  EXPECT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(App().abortRequested, 1);
  // a.txt's 3 bytes still count as done although it was skipped.
  EXPECT_EQ(Transfers().progress.bytesDone, 3u);
}

// vsftpd on both addresses, each with or without TLS. A protected session
// keeps its protection: the direct copy is refused before anything is sent
// and the copy goes through the client, byte-exact.
struct ProtectionCase {
  const char* name;
  bool sourceTls;
  bool targetTls;
};

class ProtectedHostCopy : public HostCopyTest,
                          public ::testing::WithParamInterface<ProtectionCase> {
 protected:
  // --permit-foreign is always passed, so TLS is the only reason a direct copy can be refused
  // here.
  std::unique_ptr<ServerProcess> vsftpd(const TempDir& root, const char* address, bool tls) {
    std::vector<std::string> argv{"bash",
                                  std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh",
                                  "--root",
                                  root.str(),
                                  "--address",
                                  address,
                                  "--permit-foreign"};
    if (tls) argv.insert(argv.end(), {"--tls", certificate.cert, certificate.key});
    auto server = std::make_unique<ServerProcess>(argv);
    EXPECT_TRUE(server->ok());
    return server;
  }
  // An anonymous session in `folder`, made the tree's host section.
  int host(int tree, const char* address, const ServerProcess& server, bool tls, const char* folder,
           std::string* trace) {
    engine.setTlsMode(tls ? TlsMode::kExplicit : TlsMode::kPlain);
    const FtpHandle h = engine.ftp_open(0, address, server.port());
    EXPECT_TRUE(IsValidHandle(h)) << engine.lastOpenNotes();
    engine.ftp_set_trace(
        h,
        [](void* context, const char* text, int length) {
          static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
          return 0;
        },
        trace);
    EXPECT_EQ(engine.ftp_login(h, "anonymous", ""), 0) << *trace;
    EXPECT_EQ(engine.ftp_chdir(h, folder), 0) << *trace;
    return addSection(tree, h, address, HOST_UNIX, std::string(folder) + "/");
  }

  TempDir keys;
  // The certificate names both IP addresses, so TLS sessions to either server pass verification
  // against the CA file set in the test.
  TestCertificate certificate =
      MakeTestCertificate(keys.str(), "server", "IP:127.0.0.2,IP:127.0.0.3");
};

TEST_P(ProtectedHostCopy, GoesThroughTheClientWhenEitherSideIsProtected) {
  if (geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  const ProtectionCase& row = GetParam();
  ASSERT_FALSE(certificate.fingerprint.empty());
  engine.setCaFile(certificate.cert);
  // i * 131 % 251 gives varied bytes that include NUL (i = 0 gives 0, i = 2 gives 11), so any byte
  // changed in transit fails the comparison.
  std::string data(200000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  sourceRoot.write("pub/file.bin", data);
  auto from = vsftpd(sourceRoot, "127.0.0.2", row.sourceTls);
  auto to = vsftpd(targetRoot, "127.0.0.3", row.targetTls);
  ASSERT_TRUE(from->ok() && to->ok());
  std::string sourceTrace, targetTrace;
  source = host(0, "127.0.0.2", *from, row.sourceTls, "pub", &sourceTrace);
  target = host(1, "127.0.0.3", *to, row.targetTls, "upload", &targetTrace);
  App().trees[0].current = source;
  Settings().confirmCopy = false;
  prompts.answers = {Answer::Yes};

  TransferJob j = job(source, 1, target, {"file.bin"}, {data.size()});
  j.treeDrop = false;
  j.targetIsList = true;
  j.dropLine = -1;
  EXPECT_TRUE(CopyBetweenHosts(j)) << sourceTrace << targetTrace;
  // Compared with == so that a failure does not print 200000 bytes.
  EXPECT_TRUE(targetRoot.read("upload/file.bin") == data);
  const bool direct = !row.sourceTls && !row.targetTls;
  EXPECT_EQ(prompts.messages.size(), direct ? 0u : 1u);
  if (direct) return;
  EXPECT_EQ(prompts.messages[0].text,
            "Unable to transfer file directly(passive mode), do you want indirect transfer thru "
            "local system :  file.bin?");
  // Both sessions must log the refusal and never open a data connection or drop to clear data
  // protection.
  for (const std::string* trace : {&sourceTrace, &targetTrace}) {
    EXPECT_NE(trace->find("No direct copy: "), std::string::npos) << *trace;
    // Refused before either server was asked for anything of the copy, and
    // the protection stayed on.
    std::istringstream lines(*trace);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(line.starts_with("PASV") || line.starts_with("PORT ")) << *trace;
      EXPECT_FALSE(line.starts_with("PROT C")) << *trace;
    }
  }
}

// Every combination of protection on the two sides runs, named by its param.name.
INSTANTIATE_TEST_SUITE_P(Vsftpd, ProtectedHostCopy,
                         ::testing::Values(ProtectionCase{"BothPlain", false, false},
                                           ProtectionCase{"BothTls", true, true},
                                           ProtectionCase{"TlsToPlain", true, false},
                                           ProtectionCase{"PlainToTls", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostCopyTest, SameFolderOfTheSameHostIsRefused) {
  start(true);
  sourceRoot.write("a.txt", "aaa");
  TransferJob j = copy({"a.txt"});
  // Tree 0 and the source section make the target the same folder of the same host.
  j.targetTree = 0;
  j.targetSection = source;
  EXPECT_FALSE(CopyBetweenHosts(j));
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Files cannot be transferred to this drop location "});
  EXPECT_EQ(App().abortRequested, 1);
}

}  // namespace
}  // namespace trelvo::test
