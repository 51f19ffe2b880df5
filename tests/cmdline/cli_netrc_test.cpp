// trelvo-cli as a whole program: the login taken from ~/.netrc (HOME points
// at a temporary folder) against a real server, and --import-sites.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "low_port_server.h"
#include "support/command_run.h"
#include "support/temp_dir.h"

namespace trelvo {
namespace {

// Runs trelvo-cli with HOME and the configuration folder in `home`, `script`
// on its standard input.
test::CommandRun RunCli(const test::TempDir& home, const std::string& args,
                        const std::string& script) {
  home.write("script.txt", script);
  const std::string h = home.str();
  std::string command = "cd '" + h + "' && HOME='" + h + "' XDG_CONFIG_HOME='" + h +
                        "/config' TRELVO_PROFILE='" + h + "/Trelvo.WRK' '" TRELVO_CLI_PATH "' " +
                        args + " < script.txt 2>&1";
  return test::RunCommand(command);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CliNetrc, LogsInWithTheFileAndRefusesOneOthersCanRead) {
  test::TempDir root;
  auto server = test::StartLowPortFtpServer({"--root", root.str(), "--user", "bob:s3cret word"});
  ASSERT_TRUE(server);
  const std::string target = "127.0.0.1 " + std::to_string(server->port());
  test::TempDir home;
  const std::string netrc =
      home.write(".netrc",
                 "# logins\nmachine elsewhere login eve password x\n"
                 "machine 127.0.0.1\n  login bob\n  password \"s3cret word\"\n"
                 "macdef init\nbin\n\ndefault login anonymous\n")
          .string();
  ASSERT_EQ(::chmod(netrc.c_str(), 0600), 0);

  // The script's lines are commands: no login prompt reads them.
  test::CommandRun run = RunCli(home, target, "pwd\nbye\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "Login Successful")) << run.output;
  EXPECT_TRUE(Has(run.output, "257 \"/\"")) << run.output;

  // -n: the prompts take the script's first lines.
  run = RunCli(home, "-n " + target, "bob\ns3cret word\npwd\nbye\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "Login Successful")) << run.output;
  EXPECT_FALSE(Has(run.output, ".netrc")) << run.output;

  // Readable by others: refused with a message, and the prompts are asked.
  ASSERT_EQ(::chmod(netrc.c_str(), 0644), 0);
  run = RunCli(home, target, "bob\ns3cret word\npwd\nbye\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "trelvo-cli: " + netrc +
                                  " is not used: it holds a password and others may read or "
                                  "write it (chmod 600 it)\n"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "Login Successful")) << run.output;
}

TEST(CliImportSites, PrintsTheSummaryOrTheReasonForNothing) {
  test::TempDir home;
  home.write("sitemanager.xml",
             "<FileZilla3><Servers><Folder>Work<Server><Host>ftp.example.org</Host>"
             "<Protocol>4</Protocol><Name>One</Name></Server></Folder>"
             "<Server><Host>s</Host><Protocol>1</Protocol><Name>Shell</Name></Server>"
             "</Servers></FileZilla3>");
  test::CommandRun run = RunCli(home, "--import-sites sitemanager.xml", "");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "Imported 1 site:\n  Work/One\nSkipped 1 site:\n  Shell: SFTP is not FTP\n");
  EXPECT_EQ(std::filesystem::file_size(home.path() / "Trelvo.WRK"), 2u * 1024u);

  home.write("bad.xml", "<FileZilla3>\n<Servers>\n");
  run = RunCli(home, "--import-sites bad.xml", "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "Not a site manager file: Premature end of document. at line 3\nImported 0 sites.\n");
  EXPECT_EQ(std::filesystem::file_size(home.path() / "Trelvo.WRK"), 2u * 1024u);
}

}  // namespace
}  // namespace trelvo
