// Shared set-up for the listing tests: a fresh model with a scripted engine
// and prompts, and a way to feed lines through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/host_types.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "listing/listing_store.h"
#include "support/scripted_engine.h"
#include "support/scripted_prompts.h"

namespace trelvo::test {

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState(2);
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    InstallSeams(std::move(seams));
  }
  void TearDown() override {
    InstallSeams({});
    ResetAppState();
  }

  // Feeds `lines` through ListLine as one listing run of `hostType`, read
  // with the current template, into `sink` (none: tree 0's listing).
  static void Feed(int hostType, const std::vector<std::string>& lines,
                   ListingSink* sink = nullptr) {
    TreeListingSink tree0(App().trees[0]);
    ListingRun run(hostType, sink ? *sink : tree0);
    run.listingTemplate = App().currentTemplate;
    for (const std::string& line : lines) {
      std::vector<char> buffer(line.begin(), line.end());
      buffer.push_back('\0');
      ListLine(&run, buffer.data(), static_cast<int>(line.size()));
    }
  }

  static TreeListing& Listing(int tree = 0) { return App().trees[tree].listing; }

  ScriptedEngine engine;
  ScriptedPrompts prompts;
  // A run into tree 0's listing, for calling the store directly.
  TreeListingSink treeSink{App().trees[0]};
  ListingRun run{HOST_UNIX, treeSink};
};

}  // namespace trelvo::test
