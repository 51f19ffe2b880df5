/*
 * Exercises each tree's list of sections: drives first, then a "Remote Connections" entry whose
 * slot each new host takes while the entry moves down. Failed connections and removals put that
 * entry back, lookups by handle scan the trees in a fixed order, and session ends call the engine
 * in a set order. The fixture installs a scripted engine and scripted prompts as seams, so engine
 * calls and messages are recorded. Connect runs BeginRemoteSection, fills the new entry and then
 * calls CommitRemoteSection.
 */
#include "model/sections.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model/seams.h"
#include "support/scripted_engine.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

namespace trelvo::test {
namespace {

class SectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With 3, each tree starts with drives at 0 to 2 and "Remote Connections" at 3, for a count of
    // 4.
    ResetAppState(3);
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    InstallSeams(std::move(seams));
  }
  void TearDown() override {
    // Clearing the seams and the state keeps this fixture's engine and prompts out of later tests.
    InstallSeams({});
    ResetAppState();
  }

  // Connects a host into `tree` as the next section.
  int Connect(int tree, std::string name, FtpHandle handle) {
    int index = BeginRemoteSection(tree);
    // A negative index means there was no room, and nothing is committed.
    if (index < 0) return index;
    TreeSection& s = App().trees[tree].sections[index];
    s.displayName = name;
    s.sessionHandle = handle;
    s.connected = 1;
    CommitRemoteSection(tree);
    return index;
  }

  ScriptedEngine engine;
  ScriptedPrompts prompts;
};

TEST_F(SectionsTest, HostsGoBeforeRemoteConnectionsUntilTheTreeIsFull) {
  Tree& t = App().trees[0];
  EXPECT_EQ(t.count, 4);
  EXPECT_EQ(t.sections[3].displayName, "Remote Connections");
  // The entry's depth moves with it: once a host takes slot 3, slot 4 holds the entry with depth
  // 1.
  t.depth[3] = 1;
  EXPECT_EQ(Connect(0, "h0", 100), 3);
  EXPECT_EQ(t.count, 5);
  EXPECT_EQ(t.sections[4].displayName, "Remote Connections");
  EXPECT_EQ(t.depth[4], 1);
  EXPECT_EQ(RemoteHostCount(0), 1);
  EXPECT_TRUE(IsRemoteSection(0, 3));
  EXPECT_FALSE(IsRemoteSection(0, 4));
  // Twenty-one more hosts fill slots 4 to 24, so the entry ends at 25 and the count reaches 4 + 22
  // = MAX_TREE_SECTIONS.
  for (int i = 1; i < 22; ++i) EXPECT_EQ(Connect(0, "h" + std::to_string(i), 100 + i), 3 + i);
  EXPECT_EQ(t.count, MAX_TREE_SECTIONS);
  EXPECT_EQ(t.sections[25].displayName, "Remote Connections");
  EXPECT_TRUE(prompts.messages.empty());

  // A full tree returns -1, leaves the count unchanged and shows one stop message naming the upper
  // tree.
  EXPECT_EQ(Connect(0, "one too many", 999), -1);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "Too Many Connections in Upper Tree, Unable to connect");
  EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
  EXPECT_EQ(t.count, MAX_TREE_SECTIONS);
}

TEST_F(SectionsTest, AFailedConnectionRestoresTheEntryAndTheSelection) {
  Tree& t = App().trees[1];
  t.current = 1;
  t.depth[3] = 2;
  // Begin selects the new slot, remembers the old selection in `previous` and copies the entry's
  // depth to slot 4; Abandon undoes all of this and empties slot 4.
  EXPECT_EQ(BeginRemoteSection(1), 3);
  EXPECT_EQ(t.current, 3);
  EXPECT_EQ(t.previous, 1);
  EXPECT_EQ(t.depth[4], 2);  // held after the last section meanwhile
  t.sections[3].displayName = "refused.example";
  AbandonRemoteSection(1);
  EXPECT_EQ(t.count, 4);
  EXPECT_EQ(t.current, 1);
  EXPECT_EQ(t.sections[3].displayName, "Remote Connections");
  EXPECT_EQ(t.depth[3], 2);
  EXPECT_TRUE(t.sections[4].displayName.empty());
}

TEST_F(SectionsTest, ConnectChoosesATreeWithRoom) {
  // The active tree is preferred and the other tree is used when the active one is full. Each full
  // BeginRemoteSection names its tree in a message, and ChooseConnectTree adds a third message
  // when both trees are full.
  EXPECT_EQ(ChooseConnectTree(), 0);
  App().activeTree = 1;
  EXPECT_EQ(ChooseConnectTree(), 1);
  App().activeTree = 0;
  App().trees[0].count = MAX_TREE_SECTIONS;
  EXPECT_EQ(ChooseConnectTree(), 1);
  EXPECT_EQ(BeginRemoteSection(0), -1);
  App().trees[1].count = MAX_TREE_SECTIONS;
  EXPECT_EQ(BeginRemoteSection(1), -1);
  EXPECT_EQ(ChooseConnectTree(), -1);
  EXPECT_EQ(prompts.texts(),
            (std::vector<std::string>{"Too Many Connections in Upper Tree, Unable to connect",
                                      "Too Many Connections in Lower Tree, Unable to connect",
                                      "Too Many Connections, Unable to connect"}));
}

TEST_F(SectionsTest, FindByHandleScansUpperThenLowerFromTheLastDrive) {
  // The upper tree is scanned first, so handle 11, held in both trees, resolves to tree 0.
  Connect(0, "up", 11);
  Connect(1, "low", 12);
  Connect(1, "dup", 11);
  EXPECT_EQ(FindSectionByHandle(12).tree, 1);
  EXPECT_EQ(FindSectionByHandle(12).section, 3);
  EXPECT_EQ(FindSectionByHandle(11).tree, 0);  // the upper tree wins
  // A session opened on the last drive from the command line is found too.
  App().trees[1].sections[2].sessionHandle = 13;
  // A handle on the last drive (section 2) is found, but one on an earlier drive is not.
  EXPECT_EQ(FindSectionByHandle(13).section, 2);
  App().trees[1].sections[1].sessionHandle = 14;
  EXPECT_FALSE(FindSectionByHandle(14).found());
  EXPECT_FALSE(FindSectionByHandle(99).found());
  // Drives hold handle 0: no lookup of an invalid handle may land on one.
  for (FtpHandle invalid : {0, 3, -3}) EXPECT_FALSE(FindSectionByHandle(invalid).found());
}

TEST_F(SectionsTest, CurrentSessionIsTheActiveTreesCurrentSection) {
  // After Connect, section 3 of tree 1 is current, and tree 1 is made active.
  Connect(1, "lower.example", 21);
  App().activeTree = 1;
  App().trees[1].sections[3].hostType = 9;
  CurrentSessionInfo s = CurrentSession();
  EXPECT_EQ(s.handle, 21);
  EXPECT_EQ(s.hostType, 9);
  EXPECT_EQ(s.displayName, "lower.example");
}

TEST_F(SectionsTest, LongHostNamesAreCutToTheField) {
  // Room for a connection's name of the longest user and host a profile
  // holds (127 each), the TLS mark, brackets and a port.
  EXPECT_GE(kDisplayNameMax, 6u + 127 + 1 + 2 + 127 + 6);
  // A name 20 characters too long keeps only its first kDisplayNameMax characters.
  std::string name(kDisplayNameMax + 20, 'h');
  Connect(0, name, 5);
  EXPECT_EQ(App().trees[0].sections[3].displayName.view(), name.substr(0, kDisplayNameMax));
}

// Every place that ends a section's session goes through CloseSectionSession:
// a session the server dropped is still freed, and only kStopWorkFirst stops
// a connected section's capture and command first.
TEST_F(SectionsTest, ClosingASectionsSession) {
  struct Case {
    const char* name;
    SessionEnd end;
    int connected, captureOn;
    FtpHandle handle;
    std::vector<std::string> calls;
  };
  // kClose only closes. kStopWorkFirst on a connected section stops capture and aborts before
  // closing. A dropped section that still has a handle is closed, and handle 0 makes no call; each
  // case ends with the section disconnected and its handle 0.
  const Case cases[] = {
      {"connected, closed as it stands", SessionEnd::kClose, 1, 1, 21, {"ftp_close"}},
      {"connected, work stopped first",
       SessionEnd::kStopWorkFirst,
       1,
       1,
       22,
       {"ftp_capture", "ftp_abort", "ftp_close"}},
      {"dropped by the server", SessionEnd::kStopWorkFirst, 0, 1, 23, {"ftp_close"}},
      {"no session", SessionEnd::kStopWorkFirst, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    engine.calls.clear();
    TreeSection s;
    s.connected = c.connected;
    s.captureOn = c.captureOn;
    s.sessionHandle = c.handle;
    CloseSectionSession(s, c.end);
    std::vector<std::string> calls;
    for (const auto& call : engine.calls) {
      calls.push_back(call.method);
      EXPECT_EQ(call.handle, c.handle) << c.name;
    }
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(s.connected, 0) << c.name;
    EXPECT_EQ(s.sessionHandle, 0) << c.name;
  }
  EXPECT_TRUE(prompts.messages.empty());
}

// The removing event reads the name while the entry is still in place; the removed event comes
// after and says whether the entry was current.
struct RecordingObserver : SectionObserver {
  std::vector<std::string> events;
  void sectionRemoving(int tree, int section) override {
    events.push_back("removing " + std::to_string(tree) + " " + std::to_string(section) + " " +
                     App().trees[tree].sections[section].displayName.str());
  }
  void sectionRemoved(int tree, int section, bool wasCurrent) override {
    events.push_back("removed " + std::to_string(tree) + " " + std::to_string(section) +
                     (wasCurrent ? " current" : ""));
  }
};

TEST_F(SectionsTest, RemovingAHostBeforeTheCurrentOneKeepsTheSelection) {
  RecordingObserver observer;
  // Copies the installed seams so the engine and prompts stay while the observer is added.
  ProgramSeams seams = Seams();
  seams.sectionObserver = &observer;
  InstallSeams(std::move(seams));
  Connect(0, "a", 31);
  Connect(0, "b", 32);
  Tree& t = App().trees[0];
  t.sections[3].captureOn = 1;
  t.depth[3] = 2;
  t.depth[4] = 3;
  t.depth[5] = 1;
  // The scripted result for ftp_capture counts as a failure here, which brings up the "Unable to
  // turn Capture Off" message checked below.
  engine.script("ftp_capture", 1);
  EXPECT_EQ(t.current, 4);

  // Section 3 is removed while 4 is current, so the later entries and their depths shift down by
  // one, the selection follows to 3 and slot 5 is emptied. Because the removed host was not
  // current, abortRequested and busy stay 0.
  RemoveSection(0, 3);
  EXPECT_EQ(t.count, 5);
  EXPECT_EQ(t.current, 3);
  EXPECT_EQ(t.sections[3].displayName, "b");
  EXPECT_EQ(t.sections[3].sessionHandle, 32);
  EXPECT_EQ(t.sections[4].displayName, "Remote Connections");
  EXPECT_EQ(t.depth[3], 3);
  EXPECT_EQ(t.depth[4], 1);
  EXPECT_TRUE(t.sections[5].displayName.empty());
  EXPECT_EQ(App().abortRequested, 0);
  EXPECT_EQ(App().busy, 0);
  // Capture stopped (its failure reported), then abort and close.
  ASSERT_EQ(engine.calls.size(), 3u);
  EXPECT_EQ(engine.calls[0].method, "ftp_capture");
  EXPECT_EQ(engine.calls[0].args, (std::vector<std::string>{"0", "(null)", "0"}));
  EXPECT_EQ(engine.calls[1].method, "ftp_abort");
  EXPECT_EQ(engine.calls[2].method, "ftp_close");
  EXPECT_EQ(engine.calls[2].handle, 31);
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Unable to turn Capture Off"});
  EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"removing 0 3 a", "removed 0 3"}));
}

TEST_F(SectionsTest, RemovingTheCurrentHostFallsBackToTheLastEnterableDrive) {
  // The current host of the active tree is removed. Drive 2's folder does not exist, so the
  // fallback enters drive 1, the temporary folder, changes the working folder to it, clears the
  // listing and requests an abort.
  TempDir dir;
  std::filesystem::path before = std::filesystem::current_path();
  Tree& t = App().trees[1];
  t.sections[0].currentFolder = "/";
  t.sections[1].currentFolder = (dir.path() / "").string();
  t.depth[1] = 2;
  t.sections[2].currentFolder = "/no/such/folder/";
  t.depth[2] = 3;
  Connect(1, "gone", 41);
  t.listing.fileNames = {"x"};
  t.sections[3].connected = 0;  // the caller saw the connection drop
  App().activeTree = 1;

  RemoveSection(1, 3);
  EXPECT_EQ(t.current, 1);
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
  EXPECT_TRUE(t.listing.fileNames.empty());
  EXPECT_EQ(App().abortRequested, 1);
  EXPECT_EQ(engine.count("ftp_abort"), 0);
  EXPECT_EQ(engine.count("ftp_close"), 1);  // the dead session is still freed
  // Restores the working folder so later tests do not run inside the removed temporary folder.
  std::filesystem::current_path(before);
}

TEST_F(SectionsTest, RemovingTheOtherTreesCurrentHostLetsTheRunningOperationGoOn) {
  Connect(1, "other", 42);
  // The removed host is current in tree 1, but tree 0 is active, so no abort is requested.
  App().activeTree = 0;
  App().abortRequested = 0;
  RemoveSection(1, 3);
  EXPECT_EQ(App().trees[1].count, 4);
  EXPECT_EQ(App().abortRequested, 0);
}

TEST_F(SectionsTest, OnlyRemoteHostsCanBeRemoved) {
  // A drive, the "Remote Connections" entry and a call on tree 2 are all ignored: tree 0 keeps its
  // count and the engine gets no call.
  RemoveSection(0, 0);  // a drive
  RemoveSection(0, 3);  // "Remote Connections"
  RemoveSection(2, 3);
  EXPECT_EQ(App().trees[0].count, 4);
  EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
}  // namespace trelvo::test
