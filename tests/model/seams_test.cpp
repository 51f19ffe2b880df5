/*
 * Checks that InstallSeams replaces the whole set of seams in one call and hands its idle hook to
 * the engine. It also checks that a ScopedBusy guard raises the busy flag only when it finds the
 * flag down.
 */
#include "model/seams.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "model/program_state.h"
#include "support/scripted_engine.h"
#include "support/scripted_prompts.h"

namespace trelvo::test {
namespace {

// Keeps the hook it is given so the test can call it the way the engine would during a wait.
class HookedEngine : public ScriptedEngine {
 public:
  std::function<void()> hook;
  void setIdleHook(std::function<void()> h) override { hook = std::move(h); }
};

TEST(Seams, OneCallInstallsThemAllAndHandsTheIdleHookToTheEngine) {
  HookedEngine engine;
  ScriptedPrompts prompts;
  ProgramSeams seams;
  seams.engine = &engine;
  seams.prompts = &prompts;
  seams.idleHook = [&prompts] { prompts.pumpMessages(); };
  InstallSeams(std::move(seams));
  EXPECT_EQ(Seams().engine, &engine);
  EXPECT_EQ(Seams().prompts, &prompts);
  EXPECT_EQ(Seams().sectionObserver, nullptr);
  // The engine's waits pump the program's messages.
  ASSERT_TRUE(engine.hook);
  engine.hook();
  EXPECT_EQ(prompts.pumps, 1);

  // Installing an empty set clears every seam that was set before.
  InstallSeams({});
  EXPECT_EQ(Seams().engine, nullptr);
  EXPECT_EQ(Seams().prompts, nullptr);
}

// Only the outermost guard changes the flag, so the flag drops to 0 only when that guard ends.
TEST(ScopedBusy, RaisesTheFlagOnlyWhenItWasDown) {
  ResetAppState();
  {
    ScopedBusy outer;
    EXPECT_EQ(App().busy, 1);
    {
      ScopedBusy inner;
      EXPECT_EQ(App().busy, 1);
    }
    // The inner one found it up and leaves it up.
    EXPECT_EQ(App().busy, 1);
  }
  EXPECT_EQ(App().busy, 0);
}

}  // namespace
}  // namespace trelvo::test
