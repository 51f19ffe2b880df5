// The switch into and out of command-line mode with a scripted engine and a
// scripted frame: which section the command line works on with no, one and
// two hosts, the question on leaving, the section removed or rebuilt, the
// session of "Remote Connections" closed, and what the frame is told.
#include "explorer/command_line_switch.h"

#include <optional>

#include "model/sections.h"
#include "cmdline/command_interpreter.h"
#include "explorer/connection_commands.h"
#include "explorer/file_viewer.h"
#include "explorer_fixture.h"
#include "support/scripted_engine.h"
#include "support/seams.h"

namespace trelvo::test {
namespace {

std::string DirLine(const std::string& name) {
  return "drwxr-xr-x   2 smith  users      4096 Jan 01 00:00 " + name;
}

// The frame's share of the switch, recorded; CCliConnectDlg answers from
// `hostPosition`, else the first entry named `hostChoice` (nothing: Cancel).
// It is the file viewer seam too.
class SwitchFrame : public CommandLineFrame, public FileViewer {
 public:
  bool toolbar = true;
  bool statusBar = true;
  bool beepOn = true;
  bool commandLineShown = false;
  bool toolbarHidden = false;
  std::string viewer = "/tmp/shown.txt";
  std::optional<std::string> hostChoice;
  std::optional<int> hostPosition;  // taken before hostChoice
  std::vector<std::string> dialogNames;
  int dialogPreselected = -1;
  int dialogs = 0;

  bool toolbarVisible() const override { return toolbar; }
  std::string viewerPath() const override { return viewer; }
  void setViewerPath(std::string_view path) override { viewer = path; }
  void showViewerRow() override {}
  bool warningBeep() const override { return beepOn; }
  void setWarningBeep(bool on) override { beepOn = on; }
  void showCommandLine(bool hideToolbar) override {
    commandLineShown = true;
    statusBar = false;
    toolbarHidden = hideToolbar;
    if (hideToolbar) toolbar = false;
  }
  void showExplorer(bool status, bool tool) override {
    commandLineShown = false;
    statusBar = status;
    toolbar = tool;
  }
  std::optional<int> cliConnectDialog(const std::vector<std::string>& names,
                                      int preselected) override {
    ++dialogs;
    dialogNames = names;
    dialogPreselected = preselected;
    if (hostPosition) return hostPosition;
    if (!hostChoice) return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == *hostChoice) return static_cast<int>(i);
    return std::nullopt;
  }
};

// Answers the command line's login dialog with user "smith".
class CliDialogs : public LoginDialog, public CliPrompts {
 public:
  std::vector<std::string> titles;
  bool loginDialog(LoginFields& fields, bool) override {
    fields.user = "smith";
    fields.password = "pw";
    return true;
  }
  bool nameConversion(std::string_view, std::string&) override { return false; }
  bool replaceLocalFile(std::string_view) override { return true; }
  void setWindowTitle(std::string_view title) override { titles.emplace_back(title); }
};

class CommandLineSwitchTest : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    startWithDrives(2);
    engine.scriptReply("ftp_pwd", "257 \"/\" is cwd.");
    ProgramSeams seams = Seams();
    seams.engine = &engine;
    seams.loginDialog = &cli;
    seams.cliDialogs = &cli;
    seams.viewer = &bars;
    InstallSeams(std::move(seams));
    Settings().viewerShown = true;
    switcher = std::make_unique<CommandLineSwitch>(*doc, bars);
  }
  void TearDown() override {
    switcher.reset();
    ExplorerFixture::TearDown();
  }
  // The Connect command into `tree`, a UNIX host whose session is `handle`.
  void connectAt(int tree, const std::string& host, FtpHandle handle) {
    App().activeTree = tree;
    engine.script("ftp_open", handle);
    engine.scriptListing({DirLine("pub")});
    ConnectParameters p;
    p.hostName = host;
    p.hostType = 1;
    p.login = "smith";
    p.password = "pw";
    dialogs.connect = p;
    ConnectCommand(*doc);
    ASSERT_GE(row("smith@" + host, tree), 0) << host;
  }
  TreeSection& working() { return CurrentSection(); }

  ScriptedEngine engine;
  CliDialogs cli;
  SwitchFrame bars;
  std::unique_ptr<CommandLineSwitch> switcher;
};

TEST_F(CommandLineSwitchTest, WithoutHostsTheNodeSectionWorksAndItsSessionIsClosedOnLeaving) {
  App().activeTree = 1;
  App().trees[1].current = 0;
  switcher->Toggle();
  ASSERT_TRUE(switcher->active());
  EXPECT_EQ(bars.dialogs, 0);
  EXPECT_EQ(App().activeTree, 1);
  EXPECT_EQ(App().trees[1].current, 2);  // NDRIVES: "Remote Connections"
  EXPECT_TRUE(bars.commandLineShown);
  EXPECT_FALSE(bars.statusBar);
  EXPECT_TRUE(bars.toolbarHidden);
  EXPECT_FALSE(bars.beepOn);
  EXPECT_EQ(bars.viewer, "");
  EXPECT_EQ(prompts.statusTexts.back(), "Command Line");
  EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [Command Line]");
  EXPECT_EQ(App().busy, 0);

  // OPEN from the command line writes the host into the node's section.
  engine.script("ftp_open", 42);
  CommandInterpreter interpreter;
  interpreter.enterLine("open far.example");
  ASSERT_EQ(working().connected, 1);
  EXPECT_EQ(cli.titles.back(), "Kalvenor FTP Client [far.example - Binary]");

  prompts.answers = {Answer::Yes};
  switcher->Toggle();
  EXPECT_FALSE(switcher->active());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text,
            "OK to exit command line mode,  connection(s) made from command line may be closed?");
  EXPECT_EQ(prompts.messages[0].icon, Icon::Question);
  EXPECT_EQ(prompts.messages[0].buttons, Buttons::YesNo);
  EXPECT_EQ(engine.last("ftp_abort")->handle, 42);
  EXPECT_EQ(engine.last("ftp_close")->handle, 42);
  const TreeSection& node = App().trees[1].sections[2];
  EXPECT_EQ(node.connected, 0);
  EXPECT_EQ(node.sessionHandle, 0);
  EXPECT_EQ(node.displayName.view(), "Remote Connections");
  // Everything as it was before the switch.
  EXPECT_EQ(App().activeTree, 1);
  EXPECT_EQ(App().trees[1].current, 0);
  EXPECT_FALSE(bars.commandLineShown);
  EXPECT_TRUE(bars.statusBar);
  EXPECT_TRUE(bars.toolbar);
  EXPECT_TRUE(bars.beepOn);
  EXPECT_EQ(bars.viewer, "/tmp/shown.txt");
  EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [Local - Binary]");
}

TEST_F(CommandLineSwitchTest, OneHostIsTakenWithoutAQuestionAndRebuiltOnLeaving) {
  connectAt(1, "only.example", 7);
  const std::vector<Line> before = lines(1);
  App().activeTree = 0;
  App().trees[0].current = 1;
  App().trees[1].current = 0;
  bars.toolbar = false;
  switcher->Toggle();
  EXPECT_EQ(bars.dialogs, 0);
  EXPECT_FALSE(bars.toolbarHidden);
  EXPECT_EQ(App().activeTree, 1);
  EXPECT_EQ(App().trees[1].current, 2);
  EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [smith@only.example - Binary]");

  // No leaves the command line in front.
  prompts.answers = {Answer::No};
  switcher->Toggle();
  EXPECT_TRUE(switcher->active());
  EXPECT_TRUE(bars.commandLineShown);
  EXPECT_FALSE(bars.beepOn);
  EXPECT_EQ(engine.count("ftp_close"), 0);

  // Yes: the host is still connected, so its lines are read again.
  const int listings = engine.count("ftp_list");
  engine.scriptListing({DirLine("pub"), DirLine("src")});
  prompts.answers = {Answer::Yes};
  switcher->Toggle();
  EXPECT_FALSE(switcher->active());
  EXPECT_EQ(engine.count("ftp_list"), listings + 1);
  EXPECT_EQ(engine.count("ftp_close"), 0);
  EXPECT_EQ(App().trees[1].count, 4);
  std::vector<Line> rebuilt = before;
  rebuilt.insert(rebuilt.begin() + 4, Line{"src", kImgFolderLast});
  rebuilt[3].image = kImgFolderMore;
  EXPECT_EQ(lines(1), rebuilt);
  EXPECT_EQ(App().activeTree, 0);
  EXPECT_EQ(App().trees[0].current, 1);
  EXPECT_EQ(App().trees[1].current, 0);
  EXPECT_FALSE(bars.toolbar);
  EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [Local - Binary]");
}

TEST_F(CommandLineSwitchTest, TwoHostsAskWhichOne) {
  connectAt(0, "upper.example", 7);
  connectAt(1, "lower.example", 8);
  connectAt(1, "third.example", 9);
  App().activeTree = 1;  // "smith@lower.example" is the lower tree's section 2
  App().trees[1].current = 2;

  struct Case {
    std::optional<std::string> choice;
    int tree;
    int section;
  };
  for (const Case& c : {Case{std::nullopt, 1, 2}, Case{"smith@third.example", 1, 3},
                        Case{"smith@upper.example", 0, 2}}) {
    SCOPED_TRACE(c.choice.value_or("Cancel"));
    App().activeTree = 1;
    App().trees[1].current = 2;
    bars.hostChoice = c.choice;
    switcher->Toggle();
    EXPECT_EQ(bars.dialogNames,
              (std::vector<std::string>{"smith@upper.example", "smith@lower.example",
                                        "smith@third.example"}));
    EXPECT_EQ(bars.dialogPreselected, 1);
    EXPECT_EQ(App().activeTree, c.tree);
    EXPECT_EQ(App().trees[static_cast<std::size_t>(c.tree)].current, c.section);
    if (c.choice) {
      EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [" + *c.choice + " - Binary]");
    }
    engine.scriptListing({DirLine("pub")});
    prompts.answers = {Answer::Yes};
    switcher->Toggle();
    ASSERT_FALSE(switcher->active());
    EXPECT_EQ(App().activeTree, 1);
    EXPECT_EQ(App().trees[1].current, 2);
  }
  EXPECT_EQ(bars.dialogs, 3);
  EXPECT_EQ(engine.count("ftp_close"), 0);
}

// The same host connected in both trees: the entries have the same name, so
// the current host is preselected, and the one chosen taken, by position.
TEST_F(CommandLineSwitchTest, HostsOfTheSameNameAreToldApartByPosition) {
  connectAt(0, "twin.example", 7);
  connectAt(1, "twin.example", 8);
  App().activeTree = 1;
  App().trees[1].current = 2;
  bars.hostPosition = 1;
  switcher->Toggle();
  EXPECT_EQ(bars.dialogNames,
            (std::vector<std::string>{"smith@twin.example", "smith@twin.example"}));
  EXPECT_EQ(bars.dialogPreselected, 1);
  EXPECT_EQ(App().activeTree, 1);
  EXPECT_EQ(working().sessionHandle, 8);
  engine.scriptListing({DirLine("pub")});
  prompts.answers = {Answer::Yes};
  switcher->Toggle();

  // From the upper one the lower one can be chosen.
  App().activeTree = 0;
  App().trees[0].current = 2;
  switcher->Toggle();
  EXPECT_EQ(bars.dialogPreselected, 0);
  EXPECT_EQ(App().activeTree, 1);
  EXPECT_EQ(working().sessionHandle, 8);
}

TEST_F(CommandLineSwitchTest, AHostClosedFromTheCommandLineLeavesItsTree) {
  connectAt(0, "first.example", 7);
  connectAt(0, "second.example", 8);
  const int secondRow = row("smith@second.example");
  // The lower tree shows "smith@second.example" as its current section before the
  // switch; the upper tree's is the host after the one that goes.
  App().activeTree = 0;
  App().trees[0].current = 3;
  bars.hostChoice = "smith@first.example";
  switcher->Toggle();
  ASSERT_EQ(App().trees[0].current, 2);

  CommandInterpreter interpreter;
  interpreter.enterLine("bye");
  ASSERT_EQ(working().connected, 0);
  switcher->Toggle();
  EXPECT_FALSE(switcher->active());
  EXPECT_TRUE(prompts.messages.empty());  // not connected: no question
  EXPECT_EQ(row("smith@first.example"), -1);
  EXPECT_EQ(App().trees[0].count, 4);
  // The host after it moved down, and stays the current one.
  EXPECT_EQ(App().trees[0].current, 2);
  EXPECT_LT(row("smith@second.example"), secondRow);
  EXPECT_EQ(App().trees[0].sections[2].displayName.view(), "smith@second.example");
  EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [smith@second.example - Binary]");
  EXPECT_EQ(App().busy, 0);
}

TEST_F(CommandLineSwitchTest, AHostOfTheOtherTreeDroppedMeanwhile) {
  connectAt(0, "a.example", 7);
  connectAt(0, "b.example", 8);
  connectAt(1, "c.example", 9);
  App().activeTree = 0;
  App().trees[0].current = 3;  // b.example
  bars.hostChoice = "smith@c.example";
  switcher->Toggle();
  ASSERT_EQ(App().activeTree, 1);
  // The server drops a.example while the command line is in front.
  App().trees[0].sections[2].connected = 0;
  RemoveSection(0, 2);
  engine.scriptListing({DirLine("pub")});
  prompts.answers = {Answer::Yes};
  switcher->Toggle();
  EXPECT_EQ(App().activeTree, 0);
  EXPECT_EQ(App().trees[0].current, 2);
  EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [smith@b.example - Binary]");
  EXPECT_EQ(App().trees[1].current, 2);
}

TEST_F(CommandLineSwitchTest, AConnectionFoundGoneWhileRebuildingTakesTheHostOut) {
  connectAt(1, "gone.example", 7);
  // The lower tree's "Remote Connections" entry is its current section.
  App().trees[1].current = 3;
  App().activeTree = 1;
  switcher->Toggle();
  ASSERT_EQ(App().trees[1].current, 2);
  engine.scriptListing({}, -3);
  prompts.answers = {Answer::Yes};
  switcher->Toggle();
  EXPECT_FALSE(switcher->active());
  EXPECT_EQ(row("smith@gone.example", 1), -1);
  EXPECT_EQ(App().trees[1].count, 3);
  EXPECT_EQ(App().trees[1].current, 2);  // still "Remote Connections"
  EXPECT_EQ(frame.titles.back(), "Kalvenor FTP Client - [Opening Remote Connection...]");
  EXPECT_EQ(App().busy, 0);
}

// The server drops the host the command line works on while it is in front:
// the drive the removal makes current keeps its own name on leaving.
TEST_F(CommandLineSwitchTest, AWorkingHostDroppedMeanwhileLeavesTheDrivesName) {
  connectAt(0, "gone.example", 7);
  switcher->Toggle();
  ASSERT_EQ(working().displayName.view(), "smith@gone.example");
  App().trees[0].sections[2].connected = 0;
  RemoveSection(0, 2);
  const int drive = App().trees[0].current;
  ASSERT_LT(drive, App().ndrives);
  const std::string driveName = working().displayName.str();
  switcher->Toggle();
  EXPECT_FALSE(switcher->active());
  EXPECT_EQ(App().trees[0].sections[static_cast<std::size_t>(drive)].displayName.view(), driveName);
  EXPECT_EQ(App().busy, 0);
}

}  // namespace
}  // namespace trelvo::test
