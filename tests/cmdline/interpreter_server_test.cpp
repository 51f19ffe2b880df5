// Every command of the interpreter against a real FTP server on loopback,
// through the real engine, with the exact texts it outputs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "cmdline/command_interpreter.h"
#include "engine/vossik_engine.h"
#include "low_port_server.h"
#include "model/program_state.h"
#include "model/seams.h"
#include "scripted_cli_prompts.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"

namespace trelvo {
namespace {

namespace fs = std::filesystem;

// Builds a fixed n-byte pattern so a transfer can be compared byte for byte with its source. Each
// byte is (i*131 + i/7) & 0xff; for example, i=7 gives 917+1=918, and 918 & 0xff = 150. The string
// is sized to n first, so zero bytes in the pattern do not shorten it.
std::string Bytes(std::size_t n) {
  std::string data(n, '\0');
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return data;
}

// Each test gets new remote and local temporary folders, an FTP server on loopback that serves the
// remote folder to user bob and to anonymous logins, and one interpreter whose engine, prompts and
// dialogs are this fixture's own members.
class InterpreterServer : public ::testing::Test {
 protected:
  // The remote files are written before the server starts, so they are there for the first
  // command. A failed ASSERT_TRUE here stops SetUp, and the test body is then skipped.
  void SetUp() override {
    remote.write("readme.txt", "hello\r\nworld\r\n");
    fs::create_directories(remote.path() / "pub");
    remote.write("pub/data.bin", Bytes(300000));
    server = test::StartLowPortFtpServer(
        {"--root", remote.str(), "--user", "bob:secret", "--anonymous"});
    ASSERT_TRUE(server);
    // Resets the program state before this test's seams go in. TearDown does the same after
    // removing them, so one test's connection does not carry into the next.
    ResetAppState(0);
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    seams.loginDialog = &dialogs;
    seams.cliDialogs = &dialogs;
    // The abort tests count these pumps through prompts.onPump, and that count decides when they
    // abort.
    seams.idleHook = [this] { prompts.pumpMessages(); };
    InstallSeams(std::move(seams));
    // The working directory becomes the local folder, so the bare names that get and put use are
    // read and written there. The old directory is saved and restored in TearDown.
    saved = fs::current_path();
    fs::current_path(local.path());
  }
  // Runs in the reverse order of SetUp. The seams are emptied before the members they point at are
  // destroyed.
  void TearDown() override {
    fs::current_path(saved);
    InstallSeams({});
    ResetAppState(0);
  }
  // Feeds one line to the interpreter and returns exactly what it printed. The expected texts keep
  // their trailing spaces and CRLF.
  std::string run(const std::string& line) {
    cli.enterLine(line);
    return cli.commandOutput();
  }
  // Queues one answer for the login dialog before OPEN asks for it. ASSERT_EQ in a void helper
  // only returns from the helper, so the calling test continues after a failed login.
  void login() {
    dialogs.logins.push_back(LoginFields{"bob", "secret", ""});
    ASSERT_EQ(run("open 127.0.0.1 " + std::to_string(server->port())), "Login Successful   \r\n");
  }

  test::TempDir remote;
  test::TempDir local;
  // This is held by pointer so a test can start a server with another handler. Assigning the new
  // server destroys the one from SetUp.
  std::unique_ptr<test::ServerProcess> server;
  // Members are destroyed in reverse order: the interpreter goes before the engine, and the server
  // stops before both temporary folders are removed.
  VossikEngine engine;
  test::ScriptedPrompts prompts;
  test::ScriptedCliPrompts dialogs;
  CommandInterpreter cli;
  fs::path saved;
};

// ls and LIST print names only, one per line, and end with an empty line. dir and ls -l give the
// same long listing.
TEST_F(InterpreterServer, ListingsAndFolders) {
  login();
  EXPECT_EQ(run("ls"), "pub \r\nreadme.txt \r\n\r\n");
  EXPECT_EQ(run("LIST"), "pub \r\nreadme.txt \r\n\r\n");
  std::string longListing = run("dir");
  EXPECT_NE(longListing.find("readme.txt \r\n"), std::string::npos);
  // The long listing must begin with "drwx", which means its first entry, pub, is shown as a
  // folder.
  EXPECT_EQ(longListing.rfind("drwx", 0), 0u);
  EXPECT_EQ(run("ls -l"), longListing);
  // With two arguments, the names shown are those in pub, the second argument.
  EXPECT_EQ(run("ls xyz pub"), "data.bin \r\n\r\n");
  EXPECT_EQ(run("cd pub"), "250 \"/pub\" is the current directory.\r\n");
  EXPECT_EQ(run("pwd"), "257 \"/pub\" is the current directory.\r\n");
  // cd with no argument goes back to "/".
  EXPECT_EQ(run("cd"), "250 \"/\" is the current directory.\r\n");
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(InterpreterServer, GetAndPutMoveFilesByteForByte) {
  login();
  EXPECT_EQ(run("type binary"), "Transfer Type is Binary     \r\n");
  EXPECT_EQ(run("cd pub"), "250 \"/pub\" is the current directory.\r\n");
  EXPECT_EQ(run("get data.bin"), "Get Successful      \r\n");
  EXPECT_EQ(local.read("data.bin"), Bytes(300000));
  // Fetched again over a private copy: the copy stays private.
  ASSERT_EQ(::chmod((local.path() / "data.bin").c_str(), 0600), 0);
  EXPECT_EQ(run("get data.bin"), "Get Successful      \r\n");
  EXPECT_EQ(fs::status(local.path() / "data.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  local.write("up.bin", Bytes(70001));
  EXPECT_EQ(run("put up.bin"), "Put Successful     \r\n");
  EXPECT_EQ(remote.read("pub/up.bin"), Bytes(70001));
  // Zero after a finished upload; the aborted put below expects it to be nonzero.
  EXPECT_EQ(cli.lastUploadResult(), 0);

  EXPECT_EQ(run("rename up.bin moved.bin"), "Rename Successful     \r\n");
  EXPECT_TRUE(fs::exists(remote.path() / "pub/moved.bin"));
  // A failed rename reports the server's reply code, 550, in its text.
  EXPECT_EQ(run("rename nothing.bin other.bin"), "Unable to Rename, Error = 550     \r\n");

  // A failed get shows its text both in the command output and as a prompt message, and leaves no
  // local file behind.
  EXPECT_EQ(run("get nothing.bin"), "Unable to get file(s)   \r\n");
  EXPECT_EQ(prompts.texts().back(), "Unable to get file(s)");
  EXPECT_FALSE(fs::exists(local.path() / "nothing.bin"));
  EXPECT_EQ(run("get"), "Please give a file name as an argument    \r\n");
  EXPECT_EQ(run("put"), "Please give a file name as an argument    \r\n");
}

// The commands the window now shares with trelvo-cli, with quoted names.
TEST_F(InterpreterServer, QuotedNamesFoldersAndSeveralFiles) {
  remote.write("notes with spaces.txt", "notes");
  remote.write("pub/a-1.txt", "a");
  remote.write("pub/b-2.txt", "b");
  login();
  EXPECT_EQ(run("bin"), "Transfer Type is Binary     \r\n");
  EXPECT_EQ(run("get \"notes with spaces.txt\""), "Get Successful      \r\n");
  EXPECT_EQ(local.read("notes with spaces.txt"), "notes");
  // Fetched again: kept when the question says No, replaced on Yes.
  remote.write("notes with spaces.txt", "newer notes");
  // The answers to the replace question are used in order: the first get answers No and keeps the
  // old text, and the second answers Yes.
  dialogs.replaces = {false, true};
  EXPECT_EQ(run("get \"notes with spaces.txt\""),
            "Not fetched, the local file is kept: notes with spaces.txt\r\n");
  EXPECT_EQ(local.read("notes with spaces.txt"), "notes");
  EXPECT_EQ(run("get \"notes with spaces.txt\""), "Get Successful      \r\n");
  EXPECT_EQ(local.read("notes with spaces.txt"), "newer notes");

  EXPECT_EQ(run("mkdir \"new-dir x\""), "257 \"/new-dir x\" directory created.\r\n");
  EXPECT_TRUE(fs::is_directory(remote.path() / "new-dir x"));
  EXPECT_EQ(run("rmdir \"new-dir x\""), "250 Directory removed.\r\n");
  EXPECT_FALSE(fs::exists(remote.path() / "new-dir x"));
  EXPECT_EQ(run("delete \"notes with spaces.txt\""), "250 File removed.\r\n");
  EXPECT_FALSE(fs::exists(remote.path() / "notes with spaces.txt"));
  // Only the "550 " prefix is checked, so the rest of the server's reply can vary.
  EXPECT_EQ(run("delete gone.txt").rfind("550 ", 0), 0u);

  run("cd pub");
  // The pattern *-?.txt matches a-1.txt and b-2.txt in pub, and each fetched file prints its own
  // Get Successful line.
  EXPECT_EQ(run("mget *-?.txt"), "Get Successful      \r\nGet Successful      \r\n");
  EXPECT_EQ(local.read("a-1.txt"), "a");
  EXPECT_EQ(local.read("b-2.txt"), "b");
  local.write("up one.dat", "1");
  local.write("up-two.dat", "2");
  // A quoted literal name and a glob can be mixed in one mput, with one Put Successful line per
  // file.
  EXPECT_EQ(run("mput \"up one.dat\" up-*.dat"), "Put Successful     \r\nPut Successful     \r\n");
  EXPECT_EQ(remote.read("pub/up one.dat"), "1");
  EXPECT_EQ(remote.read("pub/up-two.dat"), "2");
  EXPECT_TRUE(prompts.messages.empty());
}

// mget passes over folders, by the long listing's types, also when their
// names match; a pattern that matched folders only matched no file. size
// and modtime read SIZE and MDTM.
TEST_F(InterpreterServer, MgetSkipsFoldersAndSizeAsksTheServer) {
  remote.write("a.txt", "alpha");
  // This is a folder whose name matches *.txt, so mget must tell folders from files by type, not
  // by name.
  fs::create_directories(remote.path() / "old.txt");
  login();
  EXPECT_EQ(run("bin"), "Transfer Type is Binary     \r\n");
  // Exactly two files are fetched, a.txt and readme.txt; the folder old.txt is passed over.
  EXPECT_EQ(run("mget *.txt"), "Get Successful      \r\nGet Successful      \r\n");
  EXPECT_EQ(local.read("a.txt"), "alpha");
  EXPECT_EQ(local.read("readme.txt"), "hello\r\nworld\r\n");
  EXPECT_FALSE(fs::exists(local.path() / "old.txt"));
  EXPECT_TRUE(prompts.messages.empty());

  // old.txt matches only a folder, so it counts as no match. Each pattern gets its own line, and
  // the command reports failure.
  EXPECT_FALSE(cli.enterLine("mget old.txt p*").succeeded);
  EXPECT_EQ(cli.commandOutput(),
            "mget: no remote file matches old.txt\r\nmget: no remote file matches p*\r\n");

  EXPECT_EQ(run("size a.txt"), "a.txt: 5 bytes\r\n");
  EXPECT_EQ(run("size \"pub/data.bin\""), "pub/data.bin: 300000 bytes\r\n");
  EXPECT_FALSE(cli.enterLine("size gone.txt").succeeded);
  // Only the prefix is fixed; streaming the output after << prints the whole text if the check
  // fails.
  EXPECT_EQ(cli.commandOutput().rfind("size: the server refused SIZE for gone.txt: 550 ", 0), 0u)
      << cli.commandOutput();
  EXPECT_EQ(run("modtime"), "Please give a file name as an argument    \r\n");
  EXPECT_TRUE(prompts.messages.empty());
}

// A server that sends half of a file and then 226: in Binary the size it
// announced shows the cut, and the older local file stays as it was.
// The part that came stays beside the old file, for a reget.
TEST_F(InterpreterServer, GetCutShortFailsAndKeepsTheOldFileAndThePart) {
  // This server is started without --anonymous and with a handler that cuts the data short.
  server = test::StartLowPortFtpServer({"--root", remote.str(), "--user", "bob:secret", "--handler",
                                        "tls_handlers.py:HalfDataHandler"});
  ASSERT_TRUE(server);
  login();
  run("type binary");
  run("cd pub");
  // The older local file must survive the failed get unchanged.
  local.write("data.bin", "older");
  EXPECT_EQ(run("get data.bin"),
            "Unable to get file(s)   \r\nreceived 150000 of 300000 bytes   \r\n"
            "The partial file data.bin.trelvo-part is kept: reget data.bin resumes it\r\n");
  EXPECT_EQ(local.read("data.bin"), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(local.path()), fs::directory_iterator()), 3);
  EXPECT_EQ(fs::file_size(local.path() / "data.bin.trelvo-part"), 150000u);
}

// One row of the parameterised test: name becomes the test suffix, told is the only prompt text
// expected, and loggedIn says whether OPEN must print Login Successful.
struct DowngradeCase {
  const char* name;
  const char* handler;  // of tls_handlers.py
  TlsMode mode;
  const char* told;  // the message shown at OPEN
  bool loggedIn;
};

class Downgrades : public InterpreterServer, public ::testing::WithParamInterface<DowngradeCase> {};

// TLS "if offered" that the server does not give: said before the user name
// goes out (the user cancels at the login here, and is told all the same),
// or after the login when only the data go without. Required TLS whose
// PROT P is refused ends the session with that reason, not another password.
TEST_P(Downgrades, AreToldBeforeAnythingGoesInTheClear) {
  const DowngradeCase& row = GetParam();
  // The CA file given to the engine is this same certificate, so the TLS checks are made against
  // it.
  const test::TestCertificate cert = test::MakeTestCertificate(remote.str(), "server");
  // The handlers get this path through --option record=, and a test reads the received.txt it
  // names afterwards.
  const std::string record = local.str() + "/received.txt";
  server = test::StartLowPortFtpServer({"--root", remote.str(), "--user", "bob:secret", "--handler",
                                        std::string("tls_handlers.py:") + row.handler, "--option",
                                        "cert=" + cert.cert, "--option", "key=" + cert.key,
                                        "--option", "record=" + record});
  ASSERT_TRUE(server);
  engine.setTlsMode(row.mode);
  engine.setCaFile(cert.cert);
  // In the RecordingHandler row, the queued login is std::nullopt, so the user cancels at the
  // login dialog.
  const bool authRefused = std::string(row.handler) == "RecordingHandler";
  dialogs.logins.push_back(authRefused ? std::nullopt
                                       : std::optional(LoginFields{"bob", "secret", ""}));
  const std::string output = run("open 127.0.0.1 " + std::to_string(server->port()));
  EXPECT_EQ(output == "Login Successful   \r\n", row.loggedIn) << output;
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{row.told});
  // Every row expects exactly one entry in dialogs.loginAgain.
  EXPECT_EQ(dialogs.loginAgain.size(), 1u);
  // Nothing the server recorded contains USER, so the user name was never sent.
  if (authRefused) EXPECT_EQ(local.read("received.txt").find("USER"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Downgrades,
    ::testing::Values(
        DowngradeCase{"AuthRefused", "RecordingHandler", TlsMode::kExplicitIfOffered,
                      "The server does not offer TLS: the session is not protected, the user "
                      "name and password go in the clear",
                      false},
        DowngradeCase{"ProtRefused", "TlsProtRefusedHandler", TlsMode::kExplicitIfOffered,
                      "The server refuses protected data connections: listings and files go in "
                      "the clear",
                      true},
        DowngradeCase{"ProtRefusedRequired", "TlsProtRefusedHandler", TlsMode::kExplicit,
                      "The server refuses protected data connections (PROT P) and TLS is "
                      "required: disconnected",
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// A data connection that shows another certificate than the control
// connection's is refused, and the user is told so, not to retry.
TEST_F(InterpreterServer, DataWithAnotherCertificateAreRefusedWithThatReason) {
  // Two separate certificates: the control connection shows cert, and the data connection shows
  // other.
  const test::TestCertificate cert = test::MakeTestCertificate(local.str(), "server");
  const test::TestCertificate other = test::MakeTestCertificate(local.str(), "other");
  server =
      test::StartLowPortFtpServer({"--root", remote.str(), "--user", "bob:secret", "--handler",
                                   "tls_handlers.py:TlsOtherDataCertHandler", "--option",
                                   "cert=" + cert.cert, "--option", "key=" + cert.key, "--option",
                                   "othercert=" + other.cert, "--option", "otherkey=" + other.key});
  ASSERT_TRUE(server);
  engine.setTlsMode(TlsMode::kExplicit);
  engine.setCaFile(cert.cert);
  login();
  const std::string why =
      ": the data connection showed another certificate than the control connection's: refused";
  run("ls");
  // The failed ls reports through a prompt that names the host, not through command output.
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{
                                 " Unable to complete operation, please retry : 127.0.0.1" + why});
  EXPECT_EQ(run("get readme.txt"), "Unable to get file(s)   \r\n" + why.substr(2) + "   \r\n");
  EXPECT_FALSE(fs::exists(local.path() / "readme.txt"));
}

TEST_F(InterpreterServer, AsciiTransfersUseLocalLineEnds) {
  login();
  EXPECT_EQ(run("ascii"), "Transfer Type is ASCII     \r\n");
  EXPECT_EQ(run("get readme.txt"), "Get Successful      \r\n");
  // In ASCII mode the server's CRLF line ends arrive as LF.
  EXPECT_EQ(local.read("readme.txt"), "hello\nworld\n");
}

TEST_F(InterpreterServer, AbortedGetLeavesNoLocalFile) {
  login();
  run("bin");
  // Aborts on the third idle pump. The small 4096 block size spreads the 300000 bytes over many
  // blocks, so the transfer is still running when the abort comes.
  int pumps = 0;
  prompts.onPump = [&] {
    if (++pumps == 3) cli.abort();
  };
  engine.setBlockSize(4096);
  run("cd pub");
  // Whether a first block came before the abort depends on timing: then the
  // part is kept for reget (and said so), else nothing is left.
  const std::string said = run("get data.bin");
  // Cleared so the later pwd is not aborted by the counter.
  prompts.onPump = nullptr;
  if (fs::exists(local.path() / "data.bin.trelvo-part")) {
    EXPECT_EQ(said,
              "Command Aborted      \r\nThe partial file data.bin.trelvo-part is kept: reget "
              "data.bin resumes it\r\n");
    EXPECT_FALSE(fs::exists(local.path() / "data.bin"));
  } else {
    EXPECT_EQ(said, "Command Aborted      \r\n");
    EXPECT_TRUE(fs::is_empty(local.path()));
  }
  // The abort request is cleared once the command ends, and the following pwd still works in /pub.
  EXPECT_EQ(App().abortRequested, 0);
  // The session goes on.
  EXPECT_EQ(run("pwd"), "257 \"/pub\" is the current directory.\r\n");
}

TEST_F(InterpreterServer, AbortedPutLeavesNoRemoteFile) {
  login();
  run("bin");
  // Two million bytes in 4096-byte blocks, with the abort on the fifth pump, so the put stops part
  // way.
  local.write("big.bin", Bytes(2000000));
  int pumps = 0;
  prompts.onPump = [&] {
    if (++pumps == 5) cli.abort();
  };
  engine.setBlockSize(4096);
  EXPECT_EQ(run("put big.bin"), "Command Aborted      \r\n");
  prompts.onPump = nullptr;
  EXPECT_NE(cli.lastUploadResult(), 0);
  EXPECT_FALSE(fs::exists(remote.path() / "big.bin"));
}

TEST_F(InterpreterServer, AccountTypeCloseAndLoginRetry) {
  // The wrong password is tried first and produces the one message. The second queued entry, with
  // empty fields, is used for the retry, and OPEN still succeeds.
  dialogs.logins.push_back(LoginFields{"bob", "wrong", ""});
  dialogs.logins.push_back(LoginFields{"", "", ""});
  EXPECT_EQ(run("open 127.0.0.1 " + std::to_string(server->port())), "Login Successful   \r\n");
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{
                "Unable to Login to remote Host, case sensitive password may be incorrect "});
  EXPECT_EQ(run("account"), "Syntax Error, Please enter Account name also     \r\n");
  // An account name is accepted, and the command prints a single space.
  EXPECT_EQ(run("account x"), " ");
  // Only ASCII or Binary are accepted as type names; "I" is refused.
  EXPECT_EQ(run("type I"), "Transfer Type must be  ASCII or Binary     \r\n");
  EXPECT_EQ(run("bye"), "Remote Connection closed, Bye       \r\n");
  // After bye, the first section of the first tree is marked not connected.
  EXPECT_EQ(App().trees[0].sections[0].connected, 0);
  // Cleared so the next check sees only the message from ls.
  prompts.messages.clear();
  // With no connection, ls shows no command output and gives its reason as a prompt.
  EXPECT_FALSE(cli.enterLine("ls").outputShown);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Connect to host before executing this command"});
}

}  // namespace
}  // namespace trelvo
