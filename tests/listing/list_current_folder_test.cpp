/*
 * Tests ListCurrentFolder and LookUpEntry against a scripted engine. The fixture adds a connected
 * UNIX host to tree 0 after its two local drives. Each test scripts the listing lines and the
 * final result code, and sometimes hooks engine calls to change app state in the middle of a
 * listing. The checks cover the stored listing, the busy flag, prompts, engine calls, and whether
 * the host section survives.
 */
#include "model/host_types.h"
#include "model/sections.h"
#include "listing_fixture.h"

namespace trelvo::test {
namespace {

using Strings = std::vector<std::string>;

// Folder b is listed before a so that tests can see the stored folders come out sorted.
const std::string kFolderB = "drwxr-xr-x   2 smith  users      512 Feb 10 09:00 b";
const std::string kFolderA = "drwxr-xr-x   2 smith  users      512 Feb 10 09:00 a";
const std::string kFile = "-rw-r--r--   1 smith  users    12345 Jan  5 10:30 notes.txt";

// Two local drives, then one connected host in the upper tree, current.
class ListCurrentFolderTest : public ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    // The host takes index 2 after the two drives; Host() and the handle 7 checks rely on this.
    ASSERT_EQ(BeginRemoteSection(0), 2);
    TreeSection& s = App().trees[0].sections[2];
    s.displayName = "ftp.example.org";
    s.connected = 1;
    s.sessionHandle = 7;
    s.hostType = HOST_UNIX;
    CommitRemoteSection(0);
  }
  TreeSection& Host() { return App().trees[0].sections[2]; }
};

TEST_F(ListCurrentFolderTest, ListsIntoTheActiveTreeWithBusyRaisedMeanwhile) {
  // The stale name must vanish, and "total 3" and "." must add nothing. Busy is raised to 1 while
  // ftp_list runs and drops back to 0 afterwards, with one message pump.
  Listing().fileNames = {"stale"};
  engine.scriptListing({"total 3", kFolderB, ".", kFile, kFolderA});
  int busyDuringList = -1;
  engine.onCall = [&](const EngineCall&) { busyDuringList = App().busy; };

  EXPECT_EQ(ListCurrentFolder(), 0);
  ASSERT_EQ(engine.count("ftp_list"), 1);
  const EngineCall& call = *engine.last("ftp_list");
  EXPECT_EQ(call.handle, 7);
  EXPECT_EQ(call.args, (Strings{".", "0"}));  // UNIX lists "."
  EXPECT_EQ(busyDuringList, 1);
  EXPECT_EQ(App().busy, 0);
  EXPECT_EQ(prompts.pumps, 1);
  EXPECT_EQ(Listing().folderNames, (Strings{"a", "b"}));
  // "N" marks each folder as not a link.
  EXPECT_EQ(Listing().folderLinks, (Strings{"N", "N"}));
  EXPECT_EQ(Listing().fileNames, (Strings{"notes.txt"}));
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ListCurrentFolderTest, OtherHostTypesListWithoutAPathAndKeepABusyTheyFound) {
  // A non-UNIX host passes no path, which the scripted engine records as "(null)". A busy flag
  // already set stays set afterwards.
  Host().hostType = HOST_WINDOWS_NT;
  App().busy = 1;
  engine.scriptListing({"03-12-96  10:31AM       <DIR>          Program Files"});
  EXPECT_EQ(ListCurrentFolder(), 0);
  EXPECT_EQ(engine.last("ftp_list")->args, (Strings{"(null)", "0"}));
  EXPECT_EQ(App().busy, 1);
  EXPECT_EQ(Listing().folderNames, (Strings{"Program Files"}));
}

TEST_F(ListCurrentFolderTest, AnErrorAfterSomeEntriesCountsAsSuccess) {
  // Code 426 arrives after one stored entry, so it is treated as success with no prompt.
  engine.scriptListing({kFile}, 426);
  EXPECT_EQ(ListCurrentFolder(), 0);
  EXPECT_EQ(Listing().fileNames, (Strings{"notes.txt"}));
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ListCurrentFolderTest, AnErrorWithNothingStoredAsksToRetry) {
  // Nothing is stored before 550, so the code is returned, a retry message captioned with the host
  // name is shown, and tree 0's view is refreshed once.
  engine.scriptListing({"total 0"}, 550);
  EXPECT_EQ(ListCurrentFolder(), 550);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text,
            "Unable to complete operation, please retry  : ftp.example.org");
  EXPECT_EQ(prompts.messages[0].caption, "ftp.example.org");
  EXPECT_EQ(prompts.viewUpdates, (std::vector<int>{0}));
  EXPECT_EQ(App().trees[0].count, 4);  // the host stays
}

TEST_F(ListCurrentFolderTest, ALostConnectionRemovesTheHost) {
  // Both 3 and -3 count as lost. SetUp runs again each round so each code starts with a fresh
  // connected host, and calls are cleared so ftp_close counts one per round.
  for (int lost : {3, -3}) {
    SetUp();
    engine.calls.clear();
    engine.scriptListing({kFile}, lost);
    EXPECT_EQ(ListCurrentFolder(), lost);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "Connection was closed by host, please connect again : ftp.example.org");
    EXPECT_EQ(prompts.messages[0].caption, kAppTitle);
    EXPECT_EQ(engine.count("ftp_close"), 1);
    EXPECT_EQ(App().trees[0].count, 3);
    EXPECT_TRUE(Listing().fileNames.empty());  // the current host's listing goes with it
    prompts.messages.clear();
  }
}

TEST_F(ListCurrentFolderTest, ASessionThatDroppedDuringTheListingCountsAsLost) {
  // The engine's event callback cleared the flag meanwhile (and reported it).
  engine.onCall = [&](const EngineCall&) { Host().connected = 0; };
  engine.scriptListing({kFile}, 0);
  EXPECT_EQ(ListCurrentFolder(), 3);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(engine.count("ftp_close"), 0);
}

TEST_F(ListCurrentFolderTest, AnEarlierHostTakenOutDuringTheListingLeavesThisOneListed) {
  // The second host takes index 3 with handle 9 and is the one being listed.
  ASSERT_EQ(BeginRemoteSection(0), 3);
  TreeSection& second = App().trees[0].sections[3];
  second.displayName = "second.example.org";
  second.connected = 1;
  second.sessionHandle = 9;
  second.hostType = HOST_UNIX;
  CommitRemoteSection(0);
  // The first host's connection event takes it out while the second lists.
  engine.onCall = [&](const EngineCall& c) {
    if (c.method != "ftp_list") return;
    Host().connected = 0;
    // Removing section 2 shifts the listing host down to index 2; current must follow it, and its
    // listing must still be stored.
    RemoveSection(0, 2);
  };
  engine.scriptListing({kFile});
  EXPECT_EQ(ListCurrentFolder(), 0);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(engine.last("ftp_close")->handle, 7);
  EXPECT_EQ(App().trees[0].current, 2);
  EXPECT_EQ(App().trees[0].sections[2].sessionHandle, 9);
  EXPECT_EQ(Listing().fileNames, (Strings{"notes.txt"}));
}

TEST_F(ListCurrentFolderTest, AbortKeepsWhatWasStoredAndIgnoresTheRest) {
  engine.scriptListing({kFolderB, kFile, kFolderA});
  engine.beforeLine = [](std::size_t i) {
    if (i == 2) App().abortRequested = 1;
  };
  App().abortRequested = 1;  // a stale abort is cleared when the listing starts
  EXPECT_EQ(ListCurrentFolder(), 0);
  EXPECT_EQ(Listing().folderNames, (Strings{"b"}));
  EXPECT_EQ(Listing().fileNames, (Strings{"notes.txt"}));
}

TEST_F(ListCurrentFolderTest, LookUpFindsTheSoughtEntry) {
  engine.scriptListing({kFolderA, kFile});
  // The third argument is what gets listed (args "notes.txt", "0"), and the fourth is the name
  // sought; the entry's size and date come from the matching line.
  EntryLookup found = LookUpEntry(7, HOST_UNIX, "notes.txt", "notes.txt");
  EXPECT_EQ(found.result, 0);
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.entry.name, "notes.txt");
  EXPECT_EQ(found.entry.size, 12345u);
  EXPECT_EQ(found.entry.date, "Jan  5 10:30");
  EXPECT_EQ(engine.last("ftp_list")->args, (Strings{"notes.txt", "0"}));

  engine.scriptListing({kFile}, 0);
  // When the name is not found, found is false and name and date are set to a single blank with
  // size 0.
  EntryLookup missing = LookUpEntry(7, HOST_UNIX, nullptr, "other");
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.entry.name, " ");
  EXPECT_EQ(missing.entry.date, " ");
  EXPECT_EQ(missing.entry.size, 0u);

  engine.scriptListing({kFile, kFolderA});
  // A null sought name accepts any entry. The folder line after the file overwrites only the name,
  // keeping the file's size, and the tree listing is left untouched.
  EntryLookup any = LookUpEntry(7, HOST_UNIX, "x", nullptr);
  EXPECT_TRUE(any.found);
  EXPECT_EQ(any.entry.name, "a");
  EXPECT_EQ(any.entry.size, 12345u);  // a folder replaces only the name
  EXPECT_TRUE(Listing().fileNames.empty());
}

}  // namespace
}  // namespace trelvo::test
