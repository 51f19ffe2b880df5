// trelvo-cli driven through a pipe for a whole session against a real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/tls.h"
#include "low_port_server.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace trelvo {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  std::string output;
  int status = -1;
};

// Runs trelvo-cli in `folder` with `script` on its standard input.
CliRun RunCli(const test::TempDir& folder, const std::string& args, const std::string& script) {
  folder.write("script.txt", script);
  std::string command = "cd '" + folder.str() + "' && CLI_PW=secret '" TRELVO_CLI_PATH "' " + args +
                        " < script.txt 2>&1";
  CliRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CliPipe, RunsAWholeSession) {
  test::TempDir remote;
  test::TempDir local;
  std::string binary;
  for (int i = 0; i < 100000; ++i) binary += static_cast<char>(i * 7 % 256);
  remote.write("pub/bin.dat", binary);
  remote.write("hello.txt", "hi\r\n");
  local.write("upload.dat", binary + "tail");
  auto server = test::StartLowPortFtpServer({"--root", remote.str(), "--user", "bob:secret"});
  ASSERT_TRUE(server);

  CliRun run = RunCli(local, "--password-env CLI_PW 127.0.0.1 " + std::to_string(server->port()),
                      "bob\n"  // User Name: (the password comes from the option)
                      "ls\n"
                      "dir pub\n"
                      "cd pub\r\n"  // a script with CR LF line ends
                      "type binary\n"
                      "get bin.dat\n"
                      "put upload.dat\n"
                      "rename upload.dat renamed.dat\n"
                      "account dept\n"
                      "SYST\n"
                      "\n"
                      "bye\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // "dir pub" lists the current folder in full: its folder would be a
  // second argument.
  const std::string head = "Login Successful   \nhello.txt \npub \n\n-rw-r--r--";
  const std::string tail =
      " pub \n\n"
      "250 \"/pub\" is the current directory.\n"
      "Transfer Type is Binary     \n"
      "Get Successful      \n"
      "Put Successful     \n"
      "Rename Successful     \n"
      " \n"
      "215 UNIX Type: L8\n"
      "Remote Connection closed, Bye       \n";
  EXPECT_EQ(run.output.substr(0, head.size()), head);
  ASSERT_GE(run.output.size(), tail.size());
  EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail);
  EXPECT_EQ(local.read("bin.dat"), binary);
  EXPECT_EQ(remote.read("pub/renamed.dat"), binary + "tail");
  EXPECT_EQ(run.output.find("secret"), std::string::npos);
}

TEST(CliPipe, ExitStatusFollowsTheLastCommand) {
  test::TempDir remote;
  test::TempDir local;
  auto server = test::StartLowPortFtpServer({"--root", remote.str(), "--anonymous"});
  ASSERT_TRUE(server);
  std::string target = "127.0.0.1 " + std::to_string(server->port());

  CliRun failed = RunCli(local, target, "\n\n\nput missing.txt\n");
  EXPECT_NE(failed.status, 0);
  EXPECT_EQ(failed.output, "Login Successful   \nUnable to open file :missing.txt\n");

  // A refused login is not retried from a script: the login is cancelled.
  CliRun refused = RunCli(local, "--user nobody --password-env CLI_PW " + target, "\nls\n");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.output.find("Connect to host before executing this command"),
            std::string::npos);
}

// Output that could not be written is a failure, whatever the commands did:
// a listing sent into a full disk must not end with status 0.
TEST(CliPipe, OutputThatCannotBeWrittenFailsTheRun) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  test::TempDir local;
  local.write("script.txt", "?\nlpwd\n");
  for (const char* args : {"", "--help"}) {
    SCOPED_TRACE(args);
    const std::string command = "cd '" + local.str() + "' && '" TRELVO_CLI_PATH "' " + args +
                                " < script.txt > /dev/full 2> errors.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(local.read("errors.txt").find("standard output"), std::string::npos)
        << local.read("errors.txt");
  }
}

// A self-signed certificate for 127.0.0.1 made with the openssl tool, and
// its SHA-256 fingerprint.
std::pair<std::string, std::string> MakeCertificate(const test::TempDir& dir) {
  const std::string cert = dir.str() + "/cert.pem";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
      "/CN=trelvo-test -addext subjectAltName=IP:127.0.0.1 -keyout " +
      dir.str() + "/key.pem -out " + cert + " 2>/dev/null && openssl x509 -in " + cert +
      " -noout -fingerprint -sha256 > " + dir.str() + "/fp.txt";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(dir.str() + "/fp.txt");
  std::string line;
  std::getline(in, line);
  return {cert, vossik::NormalizeFingerprint(line.substr(line.find('=') + 1))};
}

TEST(CliPipe, ProtectsTheSessionOrRefusesTheServer) {
  if (geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  test::TempDir keys;
  test::TempDir remote;
  test::TempDir local;
  remote.write("hello.txt", "hi\n");
  const auto [cert, fingerprint] = MakeCertificate(keys);
  ASSERT_FALSE(fingerprint.empty());
  const std::string script = std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh";
  const std::string key = keys.str() + "/key.pem";
  test::ServerProcess explicitTls({"bash", script, "--root", remote.str(), "--tls", cert, key});
  test::ServerProcess implicitTls(
      {"bash", script, "--root", remote.str(), "--tls", cert, key, "--implicit"});
  auto plain =
      test::StartLowPortFtpServer({"--root", local.str(), "--user", "bob:secret", "--anonymous"});
  ASSERT_TRUE(explicitTls.ok() && implicitTls.ok() && plain);
  const std::string at = " 127.0.0.1 " + std::to_string(explicitTls.port());
  const std::string implicitUrl = " ftps://127.0.0.1:" + std::to_string(implicitTls.port());
  std::string otherFingerprint = fingerprint;
  otherFingerprint[0] = otherFingerprint[0] == 'A' ? 'B' : 'A';

  struct Row {
    std::string args;
    bool logsIn;
    std::string shown;  // in the output
  } rows[] = {
      {"--tls --ca-file " + cert + at, true, "hello.txt"},
      {"--tls=try --ca-file " + cert + at, true, "hello.txt"},
      {"--fingerprint " + fingerprint + implicitUrl, true, "hello.txt"},
      {"--tls" + at, false, "SHA-256 fingerprint: " + fingerprint},
      {"--tls --ca-file " + cert + " --fingerprint " + otherFingerprint + at, false,
       "fingerprint is not the one given"},
      {"--tls 127.0.0.1 " + std::to_string(plain->port()), false,
       "does not offer TLS: connection refused"},
      {"--tls=try 127.0.0.1 " + std::to_string(plain->port()), true,
       "the session is not protected"},
  };
  for (const Row& row : rows) {
    CliRun run = RunCli(local, "--user anonymous --password-env CLI_PW " + row.args, "ls\nbye\n");
    EXPECT_EQ(run.output.find("Login Successful") != std::string::npos, row.logsIn)
        << row.args << "\n"
        << run.output;
    EXPECT_NE(run.output.find(row.shown), std::string::npos) << row.args << "\n" << run.output;
    if (row.shown != "the session is not protected") {
      EXPECT_EQ(run.output.find("not protected"), std::string::npos) << row.args << "\n"
                                                                     << run.output;
    }
  }

  // OPEN takes the same host URLs; the plain server refuses ftpes:// before
  // any login.
  struct Open {
    std::string line;
    bool logsIn;
    std::string shown;
  } opens[] = {
      {"open ftpes://127.0.0.1:" + std::to_string(explicitTls.port()), true, "hello.txt"},
      {"open ftps://127.0.0.1:" + std::to_string(implicitTls.port()), true, "hello.txt"},
      {"open ftpes://127.0.0.1:" + std::to_string(plain->port()), false,
       "does not offer TLS: connection refused"},
      {"open ftp://127.0.0.1:99999", false, "Not a valid host URL"},
  };
  for (const Open& open : opens) {
    CliRun run = RunCli(local, "--user anonymous --password-env CLI_PW --ca-file " + cert,
                        open.line + "\nls\nbye\n");
    EXPECT_EQ(run.output.find("Login Successful") != std::string::npos, open.logsIn)
        << open.line << "\n"
        << run.output;
    EXPECT_NE(run.output.find(open.shown), std::string::npos) << open.line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace trelvo
