// Shared set-up for the listing tests: a fresh model with a scripted engine
// and prompts, and a way to feed lines through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session_model.h"
#include "listing/listing_store.h"
#include "support/scripted_engine.h"
#include "support/scripted_prompts.h"

namespace trelvo::test {

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState(2);
    App().engine = &engine;
    App().prompts = &prompts;
  }
  void TearDown() override { ResetAppState(); }

  // Feeds `lines` through ListLine as one listing of `hostType` into tree 0.
  static void Feed(int hostType, const std::vector<std::string>& lines) {
    App().listing.currentHostType = hostType;
    App().listing.listingActive = 1;
    for (const std::string& line : lines) {
      std::vector<char> buffer(line.begin(), line.end());
      buffer.push_back('\0');
      ListLine(nullptr, buffer.data(), static_cast<int>(line.size()));
    }
    App().listing.listingActive = 0;
  }

  static TreeListing& Listing(int tree = 0) { return App().trees[tree].listing; }

  ScriptedEngine engine;
  ScriptedPrompts prompts;
};

}  // namespace trelvo::test
