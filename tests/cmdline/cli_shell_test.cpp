// The terminal's additions around the interpreter, over a scripted engine:
// which commands stay local, what mget, mput and passive ask of the engine,
// and when the program leaves.
#include "cmdline/cli_shell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/seams.h"
#include "model/program_state.h"
#include "scripted_cli_prompts.h"
#include "support/scripted_engine.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

namespace trelvo {
namespace {

using test::EngineCall;

class CliShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState(0);
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    seams.loginDialog = &dialogs;
    seams.cliDialogs = &dialogs;
    InstallSeams(std::move(seams));
    interpreter.setOutputSink([this](std::string_view text) { output += text; });
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    std::filesystem::current_path(saved);
    InstallSeams({});
    ResetAppState(0);
  }
  void connect() {
    dialogs.logins.push_back(LoginFields{"u", "p", ""});
    ASSERT_TRUE(shell.run("open host").succeeded);
    engine.calls.clear();
    output.clear();
  }
  ShellTerminal terminal() {
    ShellTerminal t;
    t.output = [this](std::string_view text) { output += text; };
    t.note = [this](std::string_view text) { notes.emplace_back(text); };
    t.runLocal = [this](const std::string& command) {
      localCommands.push_back(command);
      return 0;
    };
    return t;
  }

  test::TempDir dir;
  std::filesystem::path saved;
  test::ScriptedEngine engine;
  test::ScriptedPrompts prompts;
  test::ScriptedCliPrompts dialogs;
  std::string output;
  std::vector<std::string> notes;
  std::vector<std::string> localCommands;
  CommandInterpreter interpreter;
  CliShell shell{interpreter, terminal()};
};

TEST_F(CliShellTest, LocalCommandsNeverReachTheEngine) {
  connect();
  std::filesystem::create_directory(dir.path() / "sub");
  for (const char* line : {"?", "lpwd", "lcd sub", "lcd \"..\"", "hash", "hash", "!ls -l",
                           "passive on", "passive off"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(shell.run(line).succeeded);
  }
  for (const EngineCall& c : engine.calls) EXPECT_EQ(c.method, "ftp_set_passive");
  EXPECT_EQ(localCommands, std::vector<std::string>{"ls -l"});
  EXPECT_EQ(std::filesystem::canonical(std::filesystem::current_path()),
            std::filesystem::canonical(dir.path()));
  EXPECT_NE(output.find("Local directory now: " + (dir.path() / "sub").string()),
            std::string::npos);

  EXPECT_FALSE(shell.run("lcd missing").succeeded);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("lcd: missing: ", 0), 0u);
}

TEST_F(CliShellTest, PassiveIsAppliedNowAndToLaterConnections) {
  EXPECT_TRUE(shell.run("passive").succeeded);
  EXPECT_TRUE(shell.passiveOnly());
  EXPECT_EQ(engine.count("ftp_set_passive"), 0);
  connect();
  // connect() cleared the calls of its open: look at the next one.
  dialogs.logins.push_back(LoginFields{"u", "p", ""});
  shell.run("open other");
  ASSERT_NE(engine.last("ftp_set_passive"), nullptr);
  EXPECT_EQ(engine.last("ftp_set_passive")->args, (std::vector<std::string>{"3", "1"}));
  shell.run("passive");
  EXPECT_EQ(engine.last("ftp_set_passive")->args, (std::vector<std::string>{"3", "0"}));
  EXPECT_FALSE(shell.run("passive maybe").succeeded);
}

TEST_F(CliShellTest, ByeAndQuitLeaveCloseStays) {
  EXPECT_TRUE(shell.run("bye").leave);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(engine.calls.empty());
  connect();
  EXPECT_FALSE(shell.run("close").leave);
  connect();
  CliShell::Result r = shell.run("quit");
  EXPECT_TRUE(r.leave);
  EXPECT_EQ(output, "Remote Connection closed, Bye       \r\n");
  EXPECT_EQ(engine.count("ftp_close"), 1);
}

TEST_F(CliShellTest, ServerCommandsForDeleteMkdirAndRmdir) {
  connect();
  engine.scriptReply("ftp_quote", "250 ok");
  shell.run("delete my-file.txt");
  shell.run("mkdir \"new dir\"");
  shell.run("rmdir old");
  std::vector<std::string> sent;
  for (const EngineCall& c : engine.calls) sent.push_back(c.args.at(0));
  EXPECT_EQ(sent, (std::vector<std::string>{"DELE my-file.txt", "MKD new dir", "RMD old"}));
  engine.calls.clear();
  output.clear();
  EXPECT_FALSE(shell.run("delete").succeeded);
  EXPECT_EQ(output, "Please give a file name as an argument    \r\n");
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(CliShellTest, MgetFetchesEachMatchAndStopsWhenAborted) {
  connect();
  engine.scriptListing({"a.txt", "b.bin", "c.txt", ".hidden.txt"});
  engine.scriptGetData("data");
  EXPECT_TRUE(shell.run("mget *.txt").succeeded);
  std::vector<std::string> fetched;
  for (const EngineCall& c : engine.calls) {
    if (c.method == "ftp_get") fetched.push_back(c.args.at(0));
  }
  EXPECT_EQ(fetched, (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(output, "Get Successful      \r\nGet Successful      \r\n");

  engine.calls.clear();
  engine.scriptListing({"a.txt", "c.txt"});
  engine.onCall = [this](const EngineCall& c) {
    if (c.method == "ftp_get") shell.abort();
  };
  engine.script("ftp_get", 426);
  EXPECT_FALSE(shell.run("mget *.txt").succeeded);
  EXPECT_EQ(engine.count("ftp_get"), 1);

  engine.onCall = nullptr;
  notes.clear();
  engine.scriptListing({"a.txt"});
  EXPECT_FALSE(shell.run("mget *.zip").succeeded);
  EXPECT_EQ(notes, std::vector<std::string>{"mget: no remote file matches *.zip"});
}

TEST_F(CliShellTest, MputSendsEachRegularFileThatMatches) {
  connect();
  dir.write("x.dat", "x");
  dir.write("y.dat", "y");
  std::filesystem::create_directory(dir.path() / "z.dat");
  EXPECT_TRUE(shell.run("mput *.dat").succeeded);
  EXPECT_EQ(engine.putData, (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(shell.run("mput *.none").succeeded);
  EXPECT_EQ(notes.back(), "mput: no local file matches *.none");
}

TEST_F(CliShellTest, ATypedOpenSaysWhichPortItUsed) {
  const std::pair<const char*, const char*> cases[] = {
      {"open host 40021", "port 21 used: open takes ports 1 to 9999, not \"40021\""},
      {"open host x", "port 21 used: open takes ports 1 to 9999, not \"x\""},
  };
  for (auto [line, note] : cases) {
    notes.clear();
    dialogs.logins.push_back(std::nullopt);
    shell.run(line);
    EXPECT_EQ(notes, std::vector<std::string>{note});
  }
  // A host URL's port falls back to the standard one of its scheme; a
  // port in the URL leaves the argument unused.
  const std::pair<const char*, const char*> urls[] = {
      {"open ftps://host 40021", "port 990 used: open takes ports 1 to 9999, not \"40021\""},
      {"open ftpes://host x", "port 21 used: open takes ports 1 to 9999, not \"x\""},
  };
  for (auto [line, note] : urls) {
    notes.clear();
    shell.run(line);
    ASSERT_FALSE(notes.empty()) << line;
    EXPECT_EQ(notes[0], note);
  }
  notes.clear();
  shell.run("open ftps://host:2990 x");
  for (const std::string& n : notes) EXPECT_EQ(n.find("used"), std::string::npos) << n;
  notes.clear();
  dialogs.logins.push_back(std::nullopt);
  shell.run("open host 2121");
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(engine.last("ftp_open")->args, (std::vector<std::string>{"host", "2121"}));
}

}  // namespace
}  // namespace trelvo
