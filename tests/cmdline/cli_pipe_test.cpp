// trelvo-cli driven through a pipe for a whole session against a real server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/tls.h"
#include "low_port_server.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"

namespace trelvo {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  std::string output;
  int status = -1;
  long long peakMemory = 0;  // bytes, the program's peak resident memory
};

// Runs trelvo-cli in `folder` with `script` on its standard input.
CliRun RunCli(const test::TempDir& folder, const std::string& args, const std::string& script) {
  folder.write("script.txt", script);
  const std::string command = "cd '" + folder.str() +
                              "' && CLI_PW=secret exec '" TRELVO_CLI_PATH "' " + args +
                              " < script.txt 2>&1";
  CliRun run;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakMemory = static_cast<long long>(usage.ru_maxrss) * 1024;
  return run;
}

// A loopback port below 10000 (OPEN's range) that nothing listens on.
int RefusedLowPort() {
  for (int port = 9999; port > 2100; --port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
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
                      "-account dept\n"  // the server has no accounts: ignored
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
      "Get Successful: bin.dat (100000 bytes in T s, R)\n"
      "Put Successful     \n"
      "Rename Successful     \n"
      " \n"
      "215 UNIX Type: L8\n"
      "Remote Connection closed, Bye       \n";
  EXPECT_EQ(run.output.substr(0, head.size()), head);
  // The time and the rate differ from run to run.
  const std::string output = std::regex_replace(
      run.output, std::regex(R"(bytes in [0-9]+\.[0-9]{2} s, [0-9.]+ (B|KiB|MiB|GiB)/s\))"),
      "bytes in T s, R)");
  ASSERT_GE(output.size(), tail.size());
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
  EXPECT_EQ(local.read("bin.dat"), binary);
  EXPECT_EQ(remote.read("pub/renamed.dat"), binary + "tail");
  EXPECT_EQ(run.output.find("secret"), std::string::npos);
}

// A script ends at its first failing command with status 1 and says which;
// "-" before a command, or --keep-going, runs on. A failed connection or a
// refused login fails too.
TEST(CliPipe, ExitStatusOfAScript) {
  test::TempDir remote;
  test::TempDir local;
  auto server =
      test::StartLowPortFtpServer({"--root", remote.str(), "--user", "bob:secret", "--anonymous"});
  ASSERT_TRUE(server);
  const std::string at = "127.0.0.1 " + std::to_string(server->port());
  const std::string login = "--user bob --password-env CLI_PW " + at;
  const std::string refused = "127.0.0.1 " + std::to_string(RefusedLowPort());
  const std::string pwd = "257 \"/\" is the current directory.";
  const auto ends = [](const std::string& command) {
    return "trelvo-cli: \"" + command + "\" failed: the script ends here (exit status 1)\n";
  };

  struct Row {
    const char* name;
    std::string args;
    std::string script;
    int status;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
  } rows[] = {
      {"AllGood", login, "pwd\nbye\n", 0, {pwd, "Bye"}, {"failed"}},
      {"StopsAtTheFirstFailure",
       login,
       "put missing.txt\npwd\n",
       1,
       {"Unable to open file :missing.txt\n" + ends("put missing.txt")},
       {pwd}},
      {"ADashGoesOn", login, "-put missing.txt\npwd\n", 0, {"missing.txt", pwd}, {"failed"}},
      {"KeepGoingGoesOnAndFails",
       "--keep-going " + login,
       "put missing.txt\npwd\n",
       1,
       {"missing.txt", pwd},
       {"failed"}},
      {"TheLastCommandNoLongerDecides",
       login,
       "get missing.txt\nbye\n",
       1,
       {ends("get missing.txt")},
       {"Bye"}},
      // A script is never asked again after a refused login.
      {"ARefusedLogin", "--user bob " + at, "wrong\npwd\n", 1, {ends("open " + at)}, {pwd}},
      {"ARefusedConnection",
       refused,
       "pwd\n",
       1,
       {"connection refused\n" + ends("open " + refused)},
       {"Connect to host"}},
      {"ARefusedOpen",
       "",
       "open " + refused + "\npwd\n",
       1,
       {"connection refused\n" + ends("open " + refused)},
       {"Connect to host"}},
      // A password typed as a command is not repeated.
      {"APasswordIsNotNamed", login, "pass hunter2\n", 1, {ends("PASS")}, {"hunter2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CliRun run = RunCli(local, row.args, row.script);
    EXPECT_EQ(run.status, row.status) << run.output;
    for (const std::string& text : row.shown)
      EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    for (const std::string& text : row.notShown)
      EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  }
}

// The run that a scheduled job makes: a server whose certificate cannot be
// verified is refused, and the script fails.
TEST(CliPipe, ARefusedCertificateFailsTheScript) {
  test::TempDir keys;
  test::TempDir remote;
  test::TempDir local;
  const test::TestCertificate certificate = test::MakeTestCertificate(keys.str(), "server");
  ASSERT_FALSE(certificate.fingerprint.empty());
  test::ServerProcess server(test::FtpServerCommand(
      {"--root", remote.str(), "--anonymous", "--handler", "tls_handlers.py:TlsHandler", "--option",
       "cert=" + certificate.cert, "--option", "key=" + certificate.key}));
  ASSERT_TRUE(server.ok());
  const std::string at = "127.0.0.1 " + std::to_string(server.port());
  const CliRun run =
      RunCli(local, "--tls --user anonymous --password-env CLI_PW " + at, "get f\nquit\n");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("--ca-file FILE or --fingerprint SHA256"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\"open " + at + "\" failed"), std::string::npos) << run.output;
  // Trusted, the same script succeeds.
  const CliRun trusted = RunCli(
      local,
      "--tls --ca-file " + certificate.cert + " --user anonymous --password-env CLI_PW " + at,
      "-get f\nquit\n");
  EXPECT_EQ(trusted.status, 0) << trusted.output;
}

// mget keeps only the names that match, and no more than its limits: a
// listing that never ends is stopped there, nothing is fetched, and the
// program's memory stays bounded.
TEST(CliPipe, MgetAgainstAnEndlessListingStaysInBoundedMemory) {
  test::TempDir remote;
  test::TempDir local;
  // The server gives up after 60 s: without limits the run ends then.
  auto server = test::StartLowPortFtpServer({"--root", remote.str(), "--anonymous", "--handler",
                                             "hostile_handlers.py:EndlessListingHandler",
                                             "--option", "seconds=60"});
  ASSERT_TRUE(server);
  const CliRun run = RunCli(
      local, "--user anonymous --password-env CLI_PW 127.0.0.1 " + std::to_string(server->port()),
      "mget *.txt\n");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("mget: the remote folder lists more than 1000000 matching names (or "
                            "256 MiB of them): the listing was stopped and nothing was fetched"),
            std::string::npos)
      << run.output;
  // A million short names take some 160 MB here (sanitizer red zones and
  // quarantine included); an unbounded run passes 1 GB within the minute.
  EXPECT_LT(run.peakMemory, 400ll << 20);
  EXPECT_FALSE(fs::exists(local.path() / "file000000001.txt"));
}

// Names that would put terminal controls or bidirectional overrides into a
// local file name are not used unchanged: a script skips them, naming each
// one escaped; a name too long for any local file is said to be so. The
// other files are fetched.
TEST(CliPipe, HostileNamesAreSkippedAndTheOthersFetched) {
  test::TempDir remote;
  test::TempDir local;
  auto server = test::StartLowPortFtpServer({"--root", remote.str(), "--anonymous", "--handler",
                                             "hostile_handlers.py:HostileNamesHandler"});
  ASSERT_TRUE(server);
  const CliRun run = RunCli(
      local, "--user anonymous --password-env CLI_PW 127.0.0.1 " + std::to_string(server->port()),
      "-mget *\nget \"invoice\u202etxt.exe\"\n");
  EXPECT_EQ(run.status, 1) << run.output;
  for (const char* shown : {"esc^[[2Jclear.txt", "bell^G.txt", "del^?.txt", "c1M-^[csi.txt",
                            "invoice<U+202E>txt.exe", "isolate<U+2066>x<U+2069>.txt"}) {
    EXPECT_NE(run.output.find(std::string("Name Conversion - Copying: ") + shown +
                              "\ntrelvo-cli: not a valid local file name, and a script cannot "
                              "answer for a new one: not fetched\n"),
              std::string::npos)
        << shown << "\n"
        << run.output;
  }
  EXPECT_NE(
      run.output.find("File name too long: long" + std::string(56, 'x') + "... (10008 bytes)"),
      std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Unable to create"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.output.find("\u202e"), std::string::npos);
  std::vector<std::string> fetched;
  for (const auto& entry : fs::directory_iterator(local.path()))
    fetched.push_back(entry.path().filename().string());
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"first.txt", "last.txt", "script.txt"}));
  EXPECT_EQ(local.read("last.txt"), "last.txt");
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
