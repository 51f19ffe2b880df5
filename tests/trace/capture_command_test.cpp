// The Capture command over a scripted engine and prompts.
#include "trace/capture_command.h"

#include <gtest/gtest.h>

#include "model/seams.h"
#include "model/program_state.h"
#include "support/scripted_engine.h"
#include "support/scripted_prompts.h"

namespace trelvo {
namespace {

using test::ScriptedEngine;
using test::ScriptedPrompts;

class CaptureCommandTest : public ::testing::Test {
 protected:
  ScriptedEngine engine;
  ScriptedPrompts prompts;
  int asked = 0;
  std::optional<std::string> answer;

  void SetUp() override {
    ResetAppState(2);
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    InstallSeams(std::move(seams));
    Tree& t = App().trees[0];
    t.count = 4;  // two drives, one host, "Remote Connections"
    t.current = 2;
    t.sections[2].displayName = "ftp.example";
    t.sections[2].connected = 1;
    t.sections[2].sessionHandle = 7;
  }
  void TearDown() override {
    InstallSeams({});
    ResetAppState();
  }
  void Run() {
    CaptureCommand(
        [this] {
          ++asked;
          return answer;
        },
        SystemVersion{6, 1});
  }
  TreeSection& Host() { return App().trees[0].sections[2]; }
};

TEST_F(CaptureCommandTest, SwitchesOnAndOff) {
  answer = "/tmp/ctl.txt";
  Run();
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(engine.calls.size(), 1u);
  EXPECT_EQ(engine.calls[0].method, "ftp_capture");
  EXPECT_EQ(engine.calls[0].handle, 7);
  EXPECT_EQ(engine.calls[0].args[1], "/tmp/ctl.txt");
  EXPECT_EQ(Host().captureOn, 1);
  EXPECT_EQ(prompts.statusTexts.back(), "Capture has been switched on : ftp.example");

  Run();  // on: switches off without asking
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(engine.calls.size(), 2u);
  EXPECT_EQ(engine.calls[1].args[1], "(null)");
  EXPECT_EQ(Host().captureOn, 0);
  EXPECT_EQ(prompts.statusTexts.back(), "Capture has been switched off : ftp.example");
  EXPECT_TRUE(prompts.messages.empty());

  // The limit counts characters, as the dialog does: a name of 127
  // characters of two bytes each reaches the engine whole.
  std::string e127;
  for (int i = 0; i < 127; ++i) e127 += "\xc3\xa9";
  engine.calls.clear();
  Host().captureOn = 0;
  answer = e127;
  Run();
  ASSERT_EQ(engine.calls.size(), 1u);
  EXPECT_EQ(engine.calls[0].args[1], e127);
}

TEST_F(CaptureCommandTest, RefusalsAndFailures) {
  const struct {
    const char* what;
    int section;  // current section of the upper tree
    int connected;
    int captureOn;
    std::optional<std::string> name;
    int engineResult;
    const char* message;  // nullptr: none
    int captureAfter;
    bool engineCalled;
  } rows[] = {
      {"local drive", 1, 1, 0, "x", 0, "Please select a remote host before executing this option",
       0, false},
      {"not connected", 2, 0, 0, "x", 0,
       "Connection was closed by host, please connect again"
       "ftp.example",
       0, false},
      {"cancelled", 2, 1, 0, std::nullopt, 0, nullptr, 0, false},
      {"wildcard", 2, 1, 0, "/tmp/a*", 0, "Name contains invalid character(s)", 0, false},
      {"ends in a slash", 2, 1, 0, "/tmp/", 0, "Specified file name is not valid", 0, false},
      // Cut to the limit it would name another file, maybe one of the user's.
      {"longer than 127 characters", 2, 1, 0, "/tmp/" + std::string(123, 'a'), 0,
       "Specified file name is not valid", 0, false},
      {"engine cannot open", 2, 1, 0, "/nonexistent/x", -1, "Unable to switch on capture", 0, true},
      {"engine cannot stop", 2, 1, 1, "x", -1, "Unable to switch off capture", 1, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    engine.calls.clear();
    prompts.messages.clear();
    App().trees[0].current = r.section;
    Host().connected = r.connected;
    Host().captureOn = r.captureOn;
    answer = r.name;
    engine.script("ftp_capture", r.engineResult);
    Run();
    if (r.message) {
      ASSERT_EQ(prompts.texts().size(), 1u);
      EXPECT_EQ(prompts.texts()[0], r.message);
    } else {
      EXPECT_TRUE(prompts.messages.empty());
    }
    EXPECT_EQ(Host().captureOn, r.captureAfter);
    EXPECT_EQ(engine.calls.empty(), !r.engineCalled);
    // A scripted result not used by this row is not left for the next one.
    engine = ScriptedEngine();
  }
}

}  // namespace
}  // namespace trelvo
