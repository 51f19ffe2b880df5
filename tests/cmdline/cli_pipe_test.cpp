// trelvo-cli driven through a pipe for a whole session against a real server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "low_port_server.h"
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
  std::string command = "cd '" + folder.str() + "' && CLI_PW=secret '" TRELVO_CLI_PATH "' " +
                        args + " < script.txt 2>&1";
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
                      "bob\n"            // User Name: (the password comes from the option)
                      "ls\n"
                      "dir pub\n"
                      "cd pub\r\n"       // a script with CR LF line ends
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

}  // namespace
}  // namespace trelvo
