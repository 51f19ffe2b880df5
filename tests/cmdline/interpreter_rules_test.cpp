// The interpreter's rules that show in the engine calls it makes: the Enter
// rule, ports, login answers (332, refusals, lost connections), limits.
// A scripted engine stands in for the server here; command outputs against
// a real server are in interpreter_server_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "model/seams.h"
#include "model/program_state.h"
#include "cmdline/command_interpreter.h"
#include "scripted_cli_prompts.h"
#include "support/scripted_engine.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

namespace trelvo {
namespace {

using test::EngineCall;
using test::ScriptedCliPrompts;
using test::ScriptedEngine;
using test::ScriptedPrompts;

class InterpreterRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState(0);
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    seams.loginDialog = &dialogs;
    seams.cliDialogs = &dialogs;
    InstallSeams(std::move(seams));
  }
  void TearDown() override {
    InstallSeams({});
    ResetAppState(0);
  }

  TreeSection& section() { return App().trees[0].sections[0]; }
  void connect() {
    dialogs.logins.push_back(LoginFields{"u", "p", ""});
    ASSERT_TRUE(cli.enterLine("open host").succeeded);
    engine.calls.clear();
  }

  ScriptedEngine engine;
  ScriptedPrompts prompts;
  ScriptedCliPrompts dialogs;
  CommandInterpreter cli;
};

TEST_F(InterpreterRules, OnlyEnterOnAnUnchangedLineRunsIt) {
  connect();
  engine.scriptReply("ftp_quote", "257 \"/\"");
  EXPECT_FALSE(cli.inputChanged("p").ran);
  EXPECT_FALSE(cli.inputChanged("pw").ran);
  EXPECT_FALSE(cli.inputChanged("pwd").ran);
  EXPECT_EQ(engine.count("ftp_quote"), 0);
  EXPECT_TRUE(cli.inputChanged("pwd").ran);
  EXPECT_TRUE(cli.inputChanged("pwd").ran);
  EXPECT_EQ(engine.count("ftp_quote"), 2);
  EXPECT_EQ(cli.outputArea(), "Login Successful   \r\n257 \"/\"\r\n257 \"/\"\r\n");
  EXPECT_TRUE(cli.inputSelected());
  EXPECT_EQ(App().busy, 0);
}

TEST_F(InterpreterRules, IgnoresTheInputWhileBusy) {
  connect();
  App().busy = 1;
  EXPECT_FALSE(cli.enterLine("pwd").ran);
  EXPECT_EQ(engine.count("ftp_quote"), 0);
}

TEST_F(InterpreterRules, AcceptsOnlyOpenWhileNotConnected) {
  for (const char* line : {"ls", "get x", "binary", "bye"}) {
    SCOPED_TRACE(line);
    prompts.messages.clear();
    EXPECT_FALSE(cli.enterLine(line).outputShown);
    ASSERT_EQ(prompts.texts(),
              std::vector<std::string>{"Connect to host before executing this command"});
    EXPECT_EQ(prompts.messages[0].caption, kAppTitle);
  }
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_EQ(cli.outputArea(), "");
}

TEST_F(InterpreterRules, OpenTakesPortsFrom1To9999) {
  const std::pair<const char*, const char*> cases[] = {
      {"OPEN host", "21"},    {"open host 2121", "2121"},
      {"Open host 0", "21"},  {"open host 10000", "21"},
      {"open host x", "21"},  {"open host 9999", "9999"},
      {"open host -5", "21"}, {"open host 99999999999999999999", "21"},
  };
  for (auto [line, port] : cases) {
    SCOPED_TRACE(line);
    dialogs.logins.push_back(std::nullopt);
    cli.enterLine(line);
    ASSERT_NE(engine.last("ftp_open"), nullptr);
    EXPECT_EQ(engine.last("ftp_open")->args, (std::vector<std::string>{"host", port}));
  }
}

// A port argument that is not taken leaves a host URL on the standard port
// of its own scheme, as no argument does: never plain FTP's 21 for ftps://.
TEST_F(InterpreterRules, AHostUrlsPortArgumentFallsBackToItsSchemesPort) {
  struct Opened {
    std::string host;
    int port;
    TlsMode mode;
  };
  struct TlsEngine : ScriptedEngine {
    std::vector<Opened> opened;
    FtpHandle ftp_open_tls(WindowHandle, const char* host, int port, TlsMode mode) override {
      opened.push_back({host, port, mode});
      return 0;
    }
  } tls;
  ProgramSeams seams = Seams();
  seams.engine = &tls;
  InstallSeams(std::move(seams));
  const struct {
    const char* line;
    int port;
  } cases[] = {
      {"open ftps://host", 990},         {"open ftps://host 2121", 2121},
      {"open ftps://host 0", 990},       {"open ftps://host 40021", 990},
      {"open ftps://host x", 990},       {"open ftpes://host 40021", 21},
      {"open ftps://host:2990 x", 2990},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    tls.opened.clear();
    cli.enterLine(c.line);
    ASSERT_EQ(tls.opened.size(), 1u);
    EXPECT_EQ(tls.opened[0].host, "host");
    EXPECT_EQ(tls.opened[0].port, c.port);
  }
}

TEST_F(InterpreterRules, OpenRefusesAMissingHostAndReportsAFailedConnect) {
  cli.enterLine("open");
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Please give a remote Host Name"});
  EXPECT_EQ(engine.count("ftp_open"), 0);

  for (int failed : {0, 3, -3}) {
    prompts.messages.clear();
    engine.script("ftp_open", failed);
    CommandOutcome outcome = cli.enterLine("open nowhere " + std::to_string(failed + 100));
    EXPECT_FALSE(outcome.outputShown);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Unable to connect to host :nowhere"});
    EXPECT_EQ(section().sessionHandle, 0);
    EXPECT_EQ(section().displayName.view(), "nowhere");
  }
  EXPECT_EQ(engine.count("ftp_login"), 0);
}

TEST_F(InterpreterRules, OpenClosesTheConnectionItReplaces) {
  connect();
  dialogs.logins.push_back(LoginFields{});
  cli.enterLine("open other");
  ASSERT_GE(engine.calls.size(), 2u);
  EXPECT_EQ(engine.calls[0].method, "ftp_close");
  EXPECT_EQ(engine.calls[1].method, "ftp_open");

  // A session the server dropped is still closed in the engine, once.
  engine.setDefault("ftp_open", 7);
  connect();
  engine.script("ftp_quote", 3);
  cli.enterLine("site x");
  ASSERT_EQ(section().connected, 0);
  engine.calls.clear();
  dialogs.logins.push_back(LoginFields{});
  cli.enterLine("open other");
  ASSERT_GE(engine.calls.size(), 2u);
  EXPECT_EQ(engine.calls[0].method, "ftp_close");
  EXPECT_EQ(engine.calls[0].handle, 7);
  EXPECT_EQ(engine.calls[1].method, "ftp_open");
  EXPECT_EQ(engine.count("ftp_close"), 1);

  // A session already closed by "close" is not closed a second time.
  cli.enterLine("close");
  engine.calls.clear();
  dialogs.logins.push_back(LoginFields{});
  cli.enterLine("open host");
  EXPECT_EQ(engine.count("ftp_close"), 0);
}

TEST_F(InterpreterRules, LoginAnswersAndTitle) {
  App().transferType = kTypeBinary;
  dialogs.logins.push_back(LoginFields{});
  CommandOutcome outcome = cli.enterLine("open ftp.example");
  EXPECT_TRUE(outcome.succeeded);
  EXPECT_EQ(engine.last("ftp_login")->args, (std::vector<std::string>{"anonymous", "vindo@"}));
  EXPECT_EQ(engine.count("ftp_account"), 0);
  EXPECT_EQ(dialogs.titles, std::vector<std::string>{"Kalvenor FTP Client [ftp.example - Binary]"});
  EXPECT_EQ(cli.commandOutput(), "Login Successful   \r\n");
  EXPECT_EQ(section().connected, 1);

  // A password alone keeps the anonymous user and its own password.
  dialogs.logins.push_back(LoginFields{"", "secret", "acct"});
  cli.setAnonymousPassword("guest@");
  cli.enterLine("open ftp.example");
  EXPECT_EQ(engine.last("ftp_login")->args, (std::vector<std::string>{"anonymous", "secret"}));
  EXPECT_EQ(engine.last("ftp_account")->args, std::vector<std::string>{"acct"});
}

TEST_F(InterpreterRules, ARefusedLoginAsksAgainWithTheLastValues) {
  engine.script("ftp_login", 530);
  dialogs.logins.push_back(LoginFields{"bob", "wrong", ""});
  dialogs.logins.push_back(std::nullopt);
  CommandOutcome outcome = cli.enterLine("open host");
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{
                "Unable to Login to remote Host, case sensitive password may be incorrect "});
  ASSERT_EQ(dialogs.loginShownWith.size(), 2u);
  EXPECT_EQ(dialogs.loginShownWith[1].user, "bob");
  EXPECT_TRUE(dialogs.loginAgain[1]);
  // Cancel: three blanks, and the connection is closed.
  EXPECT_EQ(cli.commandOutput(), "   \r\n");
  EXPECT_EQ(engine.count("ftp_close"), 1);
  EXPECT_EQ(section().connected, 0);
}

TEST_F(InterpreterRules, TheAccountDecidesALoginThatAsksForOne) {
  engine.script("ftp_login", 332);
  engine.script("ftp_account", 0);
  dialogs.logins.push_back(LoginFields{"bob", "pw", "dept"});
  EXPECT_TRUE(cli.enterLine("open host").succeeded);
  EXPECT_EQ(engine.last("ftp_account")->args, std::vector<std::string>{"dept"});

  engine.script("ftp_login", 332);
  engine.script("ftp_account", 530);
  dialogs.logins.push_back(LoginFields{"bob", "pw", "bad"});
  dialogs.logins.push_back(std::nullopt);
  EXPECT_FALSE(cli.enterLine("open host").succeeded);
  EXPECT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(section().connected, 0);
}

TEST_F(InterpreterRules, AnAccountGivenIsSentAfterARefusedLoginToo) {
  engine.script("ftp_login", 530);
  engine.script("ftp_login", 0);
  dialogs.logins.push_back(LoginFields{"bob", "wrong", "dept"});
  dialogs.logins.push_back(LoginFields{"bob", "right", "dept"});
  EXPECT_TRUE(cli.enterLine("open host").succeeded);
  std::vector<std::string> order;
  for (const EngineCall& c : engine.calls) {
    if (c.method == "ftp_login" || c.method == "ftp_account") order.push_back(c.method);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"ftp_login", "ftp_account", "ftp_login", "ftp_account"}));
  // A lost connection is not followed by an account.
  engine.calls.clear();
  engine.script("ftp_login", -3);
  dialogs.logins.push_back(LoginFields{"bob", "pw", "dept"});
  cli.enterLine("open host");
  EXPECT_EQ(engine.count("ftp_account"), 0);
}

TEST_F(InterpreterRules, AnAccountIsAskedForOnlyWhenTheServerWantsOne) {
  dialogs.logins.push_back(LoginFields{"bob", "pw", ""});
  EXPECT_TRUE(cli.enterLine("open host").succeeded);
  EXPECT_EQ(dialogs.accountsAsked, 0);

  engine.script("ftp_login", 332);
  engine.script("ftp_account", 0);
  dialogs.logins.push_back(LoginFields{"bob", "pw", ""});
  dialogs.accounts.push_back("ledger");
  EXPECT_TRUE(cli.enterLine("open host").succeeded);
  EXPECT_EQ(dialogs.accountsAsked, 1);
  EXPECT_EQ(engine.last("ftp_account")->args, std::vector<std::string>{"ledger"});

  // Declining to give one cancels the login: no ACCT, the connection goes.
  engine.calls.clear();
  engine.script("ftp_login", 332);
  dialogs.logins.push_back(LoginFields{"bob", "pw", ""});
  dialogs.accounts.push_back(std::nullopt);
  CommandOutcome outcome = cli.enterLine("open host");
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(cli.commandOutput(), "   \r\n");
  EXPECT_EQ(engine.count("ftp_account"), 0);
  EXPECT_EQ(engine.last("ftp_close")->handle, engine.last("ftp_login")->handle);
  EXPECT_EQ(section().sessionHandle, 0);
  EXPECT_EQ(section().connected, 0);
}

TEST_F(InterpreterRules, FailureBoxesUseTheStopIcon) {
  const struct {
    const char* line;
    const char* method;  // scripted to fail, or null
    int result;
    const char* text;
  } cases[] = {
      {"pwd", nullptr, 0, "Connect to host before executing this command"},
      {"open", nullptr, 0, "Please give a remote Host Name"},
      {"open nowhere", "ftp_open", 0, "Unable to connect to host :nowhere"},
      {"open host", "ftp_login", -3, "Connection was closed by host, please connect again"},
      {"open host", "ftp_login", 530,
       "Unable to Login to remote Host, case sensitive password may be incorrect "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    prompts.messages.clear();
    if (c.method) engine.script(c.method, c.result);
    dialogs.logins.push_back(LoginFields{"bob", "pw", ""});
    cli.enterLine(c.line);
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_EQ(prompts.messages[0].text, c.text);
    EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
  }
  connect();
  prompts.messages.clear();
  engine.script("ftp_quote", -3);
  cli.enterLine("site x");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
}

TEST_F(InterpreterRules, ASinkTakesTheOutputAsItIsMadeAndNothingIsKept) {
  std::string sunk;
  cli.setOutputSink([&](std::string_view text) {
    // Each line reaches the sink while the listing still runs.
    if (engine.count("ftp_list") == 1) {
      EXPECT_TRUE(cli.commandOutput().empty());
    }
    sunk += text;
  });
  connect();
  engine.scriptListing({"a", "b", "c"});
  CommandOutcome outcome = cli.enterLine("ls");
  EXPECT_TRUE(outcome.outputShown);
  EXPECT_EQ(sunk, "Login Successful   \r\na \r\nb \r\nc \r\n\r\n");
  EXPECT_EQ(cli.commandOutput(), "");
  EXPECT_EQ(cli.outputArea(), "");
}

TEST_F(InterpreterRules, OpenHostTakesAnyPort) {
  dialogs.logins.push_back(std::nullopt);
  cli.openHost("host", 40021);
  EXPECT_EQ(engine.last("ftp_open")->args, (std::vector<std::string>{"host", "40021"}));
}

// In the window the line Enter runs comes first in the output, also when
// the command ends in a message box; trelvo-cli's terminal shows it itself.
TEST_F(InterpreterRules, TheWindowEchoesTheTypedLine) {
  InterpreterOptions options;
  options.echoInput = true;
  cli.setOptions(options);
  EXPECT_TRUE(cli.enterLine("ls").ran);
  EXPECT_EQ(cli.outputArea(), "ftp> ls\r\n");
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Connect to host before executing this command"});
  connect();
  engine.scriptReply("ftp_quote", "257 \"/\"");
  cli.inputChanged("pwd");
  EXPECT_EQ(cli.outputArea(), "ftp> ls\r\nftp> open host\r\nLogin Successful   \r\n");
  cli.inputChanged("pwd");
  EXPECT_EQ(cli.commandOutput(), "257 \"/\"\r\n");
  EXPECT_EQ(cli.outputArea(),
            "ftp> ls\r\nftp> open host\r\nLogin Successful   \r\nftp> pwd\r\n257 \"/\"\r\n");
  // A password or an account typed as a command is not shown again.
  cli.enterLine("PASS hunter2");
  cli.enterLine("account ledger");
  EXPECT_EQ(engine.last("ftp_quote")->args.at(0), "PASS hunter2");
  EXPECT_EQ(engine.last("ftp_account")->args.at(0), "ledger");
  const std::string& area = cli.outputArea();
  EXPECT_TRUE(area.ends_with("ftp> PASS ****\r\n257 \"/\"\r\nftp> account ****\r\n ")) << area;
  EXPECT_EQ(area.find("hunter2"), std::string::npos);
}

TEST_F(InterpreterRules, LostConnectionsEndWithoutOutput) {
  engine.script("ftp_login", -3);
  dialogs.logins.push_back(LoginFields{});
  EXPECT_FALSE(cli.enterLine("open host").outputShown);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Connection was closed by host, please connect again"});
  EXPECT_EQ(section().connected, 0);

  connect();
  prompts.messages.clear();
  engine.script("ftp_quote", 3);
  EXPECT_FALSE(cli.enterLine("site x").outputShown);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Connection was closed by host, please connect again"});
  EXPECT_EQ(section().connected, 0);
}

TEST_F(InterpreterRules, AFailedListingStillShowsItsLines) {
  connect();
  section().displayName = "srv";
  engine.scriptListing({"a", "b"}, 451);
  cli.enterLine("ls");
  EXPECT_EQ(cli.commandOutput(), "a \r\nb \r\n\r\n");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, " Unable to complete operation, please retry : srv");
  EXPECT_EQ(prompts.messages[0].caption, "srv");
  EXPECT_EQ(prompts.messages[0].icon, Icon::Information);

  engine.scriptListing({}, -3);
  cli.enterLine("dir");
  EXPECT_EQ(prompts.messages.back().text,
            " Connection was closed by host, please connect again: srv");
  EXPECT_EQ(section().connected, 0);
}

// A listing line is its length in bytes, not up to its first NUL: what a
// server sends after one is shown too (trelvo-cli makes it visible).
TEST_F(InterpreterRules, AListingLineKeepsTheBytesAfterANul) {
  connect();
  engine.scriptListing({std::string("a\0b", 3), "c"});
  cli.enterLine("ls");
  EXPECT_EQ(cli.commandOutput(), std::string("a\0b \r\nc \r\n\r\n", 12));
}

TEST_F(InterpreterRules, CdAndRawCommandsGoToTheServerAsTyped) {
  connect();
  engine.scriptReply("ftp_quote", "250 ok");
  cli.enterLine("cd");
  cli.enterLine("cd pub");
  cli.enterLine("binary");
  cli.enterLine("SiTe Help me");
  std::vector<std::string> sent;
  for (const EngineCall& c : engine.calls) sent.push_back(c.args.at(0));
  EXPECT_EQ(sent, (std::vector<std::string>{"CWD ", "CWD pub", "binary", "SiTe Help me"}));
}

TEST_F(InterpreterRules, RefusesTextsThatDoNotFitTheirBuffers) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"open " + std::string(40, 'h'), 39},      {"get " + std::string(128, 'f'), 127},
      {"put " + std::string(128, 'f'), 127},     {"ren " + std::string(128, 'a') + " b", 127},
      {"ren abc " + std::string(128, 'b'), 127}, {"account " + std::string(128, 'a'), 127},
      {"ls all " + std::string(512, 'd'), 511},  {"site " + std::string(4091, 'x'), 4095},
      {"cd " + std::string(4092, 'x'), 4095},
  };
  for (const auto& [line, limit] : cases) {
    SCOPED_TRACE(line.substr(0, 12));
    connect();
    prompts.messages.clear();
    CommandOutcome outcome = cli.enterLine(line);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_FALSE(outcome.outputShown);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind(
                  "Argument too long, at most " + std::to_string(limit) + " characters: ", 0),
              0u);
    EXPECT_LE(prompts.messages[0].text.size(), 120u);
    EXPECT_TRUE(engine.calls.empty());
  }
  // The largest texts that fit are sent.
  connect();
  cli.enterLine("site " + std::string(4090, 'x'));
  EXPECT_EQ(engine.count("ftp_quote"), 1);
}

TEST_F(InterpreterRules, ALongPasswordIsRefusedWithoutShowingIt) {
  dialogs.logins.push_back(LoginFields{"bob", std::string(40, 'S'), ""});
  dialogs.logins.push_back(std::nullopt);
  cli.enterLine("open host");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text.find("SSS"), std::string::npos);
  EXPECT_EQ(engine.count("ftp_login"), 0);
}

TEST_F(InterpreterRules, RefusesLinesWithNulCrOrLf) {
  connect();
  for (std::string line :
       {std::string("site a\rb"), std::string("site a\nUSER x"), std::string("get a\0b", 7)}) {
    prompts.messages.clear();
    cli.enterLine(line);
    EXPECT_EQ(prompts.messages.size(), 1u);
  }
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(InterpreterRules, TypeCommands) {
  connect();
  const struct {
    const char* line;
    const char* output;
    int type;
  } cases[] = {
      {"type", "Transfer Type is ASCII     \r\n", kTypeAscii},
      {"TYPE I", "Transfer Type must be  ASCII or Binary     \r\n", kTypeAscii},
      {"type binary", "Transfer Type is Binary     \r\n", kTypeBinary},
      {"type", "Transfer Type is Binary     \r\n", kTypeBinary},
      {"ascii", "Transfer Type is ASCII     \r\n", kTypeAscii},
      {"bin", "Transfer Type is Binary     \r\n", kTypeBinary},
      {"asci", "Transfer Type is ASCII     \r\n", kTypeAscii},
      {"type Ascii", "Transfer Type is ASCII     \r\n", kTypeAscii},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    cli.enterLine(c.line);
    EXPECT_EQ(cli.commandOutput(), c.output);
    EXPECT_EQ(App().transferType, c.type);
  }
  EXPECT_EQ(dialogs.titles.back(), "Kalvenor FTP Client - [ASCII]");
  engine.script("ftp_set_type", 504);
  cli.enterLine("bin");
  EXPECT_EQ(cli.commandOutput(), "Unable to change Transfer Type, Error =       \r\n");
  EXPECT_EQ(App().transferType, kTypeAscii);
}

class InterpreterLocalFiles : public InterpreterRules {
 protected:
  void SetUp() override {
    InterpreterRules::SetUp();
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    std::filesystem::current_path(saved);
    InterpreterRules::TearDown();
  }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      out.push_back(e.path().filename().string());
    return out;
  }
  test::TempDir dir;
  std::filesystem::path saved;
};

// The window and trelvo-cli run lines through this one core: a double-quoted
// argument is one argument, unquoted text keeps the positional split, and
// delete, mkdir and rmdir go to the server as DELE, MKD and RMD.
TEST_F(InterpreterLocalFiles, QuotedArgumentsAndServerCommandsOfTheSharedCore) {
  const struct {
    const char* line;
    const char* method;
    std::vector<std::string> args;
  } cases[] = {
      {"get \"notes with spaces.txt\"", "ftp_get", {"notes with spaces.txt"}},
      {"get \"backup-2024.tar\"", "ftp_get", {"backup-2024.tar"}},
      {"get my_long-name.txt", "ftp_get", {"my_long"}},
      {"rename \"old name\" \"new-name\"", "ftp_rename", {"old name", "new-name"}},
      {"rename old.txt \"new name.txt\"", "ftp_rename", {"old.txt", "new name.txt"}},
      {"cd \"my dir\"", "ftp_quote", {"CWD my dir"}},
      {"cd \"unclosed dir", "ftp_quote", {"CWD \"unclosed"}},
      {"delete \"a b-c.txt\"", "ftp_quote", {"DELE a b-c.txt"}},
      {"DELETE old-file.txt", "ftp_quote", {"DELE old-file.txt"}},
      {"mkdir \"new dir\"", "ftp_quote", {"MKD new dir"}},
      {"rmdir old", "ftp_quote", {"RMD old"}},
      {"site \"x y\"", "ftp_quote", {"site \"x y\""}},
  };
  connect();
  engine.scriptReply("ftp_quote", "550 No such file");
  engine.scriptGetData("data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    engine.calls.clear();
    cli.enterLine(c.line);
    const EngineCall* call = engine.last(c.method);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->args, c.args);
  }
  EXPECT_EQ(dir.read("notes with spaces.txt"), "data");

  for (const char* line : {"delete", "mkdir", "rmdir  ", "mget", "mput"}) {
    SCOPED_TRACE(line);
    engine.calls.clear();
    EXPECT_FALSE(cli.enterLine(line).succeeded);
    EXPECT_EQ(cli.commandOutput(), "Please give a file name as an argument    \r\n");
    EXPECT_TRUE(engine.calls.empty());
  }
  // A refusal is the server's reply, and a failure.
  EXPECT_FALSE(cli.enterLine("delete gone").succeeded);
  EXPECT_EQ(cli.commandOutput(), "550 No such file\r\n");
}

TEST_F(InterpreterLocalFiles, GetOfAnInvalidLocalNameAsksForANewName) {
  connect();
  dialogs.names.push_back(std::nullopt);
  CommandOutcome outcome = cli.enterLine("get a:b");
  EXPECT_FALSE(outcome.outputShown);
  EXPECT_EQ(dialogs.namesAsked, std::vector<std::string>{"a:b"});
  EXPECT_TRUE(engine.calls.empty());

  engine.scriptGetData("data");
  dialogs.names.push_back("Kept_Case.txt");
  cli.enterLine("get a:b");
  EXPECT_EQ(engine.last("ftp_get")->args, std::vector<std::string>{"a:b"});
  EXPECT_EQ(dir.read("Kept_Case.txt"), "data");
}

TEST_F(InterpreterLocalFiles, GetNeverWritesOutsideTheCurrentFolder) {
  connect();
  for (const char* answer : {"../escape", "/tmp/x", "sub/x", "..", "."}) {
    SCOPED_TRACE(answer);
    prompts.messages.clear();
    dialogs.names.push_back(answer);
    cli.enterLine("get a:b");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, std::string("Not a valid local file name: ") + answer);
  }
  cli.enterLine("get ..");
  EXPECT_EQ(engine.count("ftp_get"), 0);
  EXPECT_TRUE(files().empty());
}

TEST_F(InterpreterLocalFiles, AFailedGetKeepsAnOlderFileAndLeavesNoPart) {
  connect();
  dir.write("old.txt", "older");
  engine.script("ftp_get", 550);
  cli.enterLine("get old.txt");
  EXPECT_EQ(cli.commandOutput(), "Unable to get file(s)   \r\n");
  EXPECT_EQ(dir.read("old.txt"), "older");
  EXPECT_EQ(files(), std::vector<std::string>{"old.txt"});
}

TEST_F(InterpreterLocalFiles, GetAsksBeforeReplacingALocalFile) {
  connect();
  dir.write("old.txt", "older");
  engine.scriptGetData("newer");
  dialogs.replaces = {false, true};
  EXPECT_FALSE(cli.enterLine("get old.txt").succeeded);
  EXPECT_EQ(cli.commandOutput(), "Not fetched, the local file is kept: old.txt\r\n");
  EXPECT_EQ(engine.count("ftp_get"), 0);
  EXPECT_EQ(dir.read("old.txt"), "older");
  EXPECT_TRUE(cli.enterLine("get old.txt").succeeded);
  EXPECT_EQ(dir.read("old.txt"), "newer");
  EXPECT_EQ(dialogs.replaceAsked, (std::vector<std::string>{"old.txt", "old.txt"}));
  // A new file is not asked about.
  cli.enterLine("get new.txt");
  EXPECT_EQ(dialogs.replaceAsked.size(), 2u);
  EXPECT_EQ(files().size(), 2u);
}

// ?, lcd and lpwd need no connection. Without a front end of its own (the
// window) a failure's explanation is an output line; trelvo-cli takes it as
// a note for standard error.
TEST_F(InterpreterLocalFiles, LocalCommandsWorkWithoutAConnection) {
  std::filesystem::create_directory(dir.path() / "sub");
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  const struct {
    const char* line;
    bool succeeded;
    std::string output;
  } cases[] = {
      {"lpwd", true, "Local directory: " + folder + "\r\n"},
      {"lcd \"sub\"", true, "Local directory now: " + folder + "/sub\r\n"},
      {"lcd ..", true, "Local directory now: " + folder + "\r\n"},
      {"lcd missing", false, "lcd: missing: No such file or directory\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CommandOutcome outcome = cli.enterLine(c.line);
    EXPECT_EQ(outcome.succeeded, c.succeeded);
    EXPECT_TRUE(outcome.outputShown);
    EXPECT_EQ(cli.commandOutput(), c.output);
  }
  FrontEnd frontEnd;
  frontEnd.moreHelp = "  own                  the front end's own\r\n";
  std::vector<std::string> notes;
  frontEnd.note = [&notes](std::string_view line) { notes.emplace_back(line); };
  cli.setFrontEnd(std::move(frontEnd));
  EXPECT_FALSE(cli.enterLine("lcd missing").succeeded);
  EXPECT_EQ(cli.commandOutput(), "");
  EXPECT_EQ(notes, std::vector<std::string>{"lcd: missing: No such file or directory"});
  EXPECT_TRUE(cli.enterLine("?").succeeded);
  EXPECT_EQ(cli.commandOutput(),
            std::string(kInterpreterHelp) + "  own                  the front end's own\r\n" +
                "Any other line goes to the server as typed (help, pwd, syst, site ...).\r\n");
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_TRUE(prompts.messages.empty());
}

// The window's Abort (abortRequested, no call into the interpreter) stops
// the rest of an mget, as Ctrl+C does in trelvo-cli.
TEST_F(InterpreterLocalFiles, MgetAndMputInTheWindow) {
  connect();
  engine.scriptListing({"a.txt", "b.bin", "c.txt"});
  engine.scriptGetData("data");
  EXPECT_TRUE(cli.enterLine("mget *.txt \"b.bin\" a.*").succeeded);
  EXPECT_EQ(cli.commandOutput(),
            "Get Successful      \r\nGet Successful      \r\nGet Successful      \r\n");
  EXPECT_EQ(dir.read("b.bin"), "data");

  engine.scriptListing({"a.txt"});
  EXPECT_FALSE(cli.enterLine("mget *.zip").succeeded);
  EXPECT_EQ(cli.commandOutput(), "mget: no remote file matches *.zip\r\n");

  engine.calls.clear();
  engine.scriptListing({"x.txt", "y.txt"});
  engine.onCall = [](const EngineCall& c) {
    if (c.method == "ftp_get") App().abortRequested = 1;
  };
  EXPECT_FALSE(cli.enterLine("mget *.txt").succeeded);
  EXPECT_EQ(engine.count("ftp_get"), 1);
  engine.onCall = nullptr;

  dir.write("up.dat", "up");
  EXPECT_TRUE(cli.enterLine("mput *.dat").succeeded);
  EXPECT_EQ(engine.putData, std::vector<std::string>{"up"});
}

TEST_F(InterpreterLocalFiles, PutOfAMissingFileSaysSo) {
  connect();
  std::filesystem::create_directory(dir.path() / "folder");
  for (const char* name : {"missing.txt", "folder"}) {
    prompts.messages.clear();
    EXPECT_FALSE(cli.enterLine(std::string("put ") + name).outputShown);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, std::string("Unable to open file :") + name);
    EXPECT_EQ(prompts.messages[0].icon, Icon::Exclamation);
  }
  EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
}  // namespace trelvo
