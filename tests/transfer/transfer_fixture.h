// Fixture for the transfer tests: fresh process-wide state with one local
// drive in each tree, scripted message boxes and transfer dialogs, a local
// folder of the test's own, and helpers that put a real session (pyftpdlib
// on loopback, the real engine) into a tree as a connected host.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "profile/app_settings.h"
#include "model/host_types.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "engine/vossik_engine.h"
#include "support/scripted_prompts.h"
#include "support/seams.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "transfer/transfer_prompts.h"
#include "transfer/transfer_state.h"

namespace trelvo::test {

class ScriptedTransferPrompts : public TransferPrompts {
 public:
  std::deque<ConfirmAnswer> confirms;  // empty: Yes
  std::vector<std::string> confirmTexts;
  std::deque<OverwriteAnswer> overwrites;  // empty: Yes
  std::vector<std::string> overwriteTexts;
  std::vector<bool> resumeOffered;                     // per overwrite question: "&Resume" shown
  std::deque<std::optional<std::string>> nameChanges;  // empty: Cancel
  std::vector<std::pair<std::string, std::string>> nameChangesShown;  // Copying, To
  std::deque<std::optional<std::string>> renames;                     // empty: Cancel
  std::vector<std::string> renamesShown;
  std::deque<std::optional<std::string>> mkdirs;  // empty: Cancel
  std::vector<std::string> mkdirsShown;
  std::optional<int> choice;
  std::vector<ChoiceDialogData> choicesShown;
  std::map<int, std::vector<std::string>> panes;
  std::vector<int> gauge;
  int repaints = 0;
  std::vector<std::string> progress;

  ConfirmAnswer confirmDialog(std::string_view text) override {
    confirmTexts.emplace_back(text);
    return Next(confirms, ConfirmAnswer::Yes);
  }
  OverwriteAnswer overwriteDialog(std::string_view text, bool offerResume) override {
    overwriteTexts.emplace_back(text);
    resumeOffered.push_back(offerResume);
    return Next(overwrites, OverwriteAnswer::Yes);
  }
  std::optional<std::string> nameConversionDialog(std::string_view copying,
                                                  std::string_view to) override {
    nameChangesShown.emplace_back(copying, to);
    return Next(nameChanges, std::optional<std::string>());
  }
  std::optional<std::string> renameDialog(std::string_view oldName) override {
    renamesShown.emplace_back(oldName);
    return Next(renames, std::optional<std::string>());
  }
  std::optional<std::string> mkdirDialog(std::string_view folder) override {
    mkdirsShown.emplace_back(folder);
    return Next(mkdirs, std::optional<std::string>());
  }
  std::optional<int> getDialog(const ChoiceDialogData& data) override {
    choicesShown.push_back(data);
    return choice;
  }
  std::optional<int> putDialog(const ChoiceDialogData& data) override {
    choicesShown.push_back(data);
    return choice;
  }
  void setPaneText(int pane, std::string_view text) override { panes[pane].emplace_back(text); }
  void setGaugePercent(int percent) override { gauge.push_back(percent); }
  void repaintStatusNow() override { ++repaints; }
  void setProgressText(std::string_view text) override { progress.emplace_back(text); }

  std::string lastPane(int pane) const {
    auto it = panes.find(pane);
    return it == panes.end() || it->second.empty() ? std::string() : it->second.back();
  }

 private:
  template <typename T>
  static T Next(std::deque<T>& queue, T otherwise) {
    if (queue.empty()) return otherwise;
    T a = queue.front();
    queue.pop_front();
    return a;
  }
};

class RecordingPanes : public TransferPanes {
 public:
  std::vector<std::pair<int, int>> deselected;  // tree, item
  std::vector<int> redrawn;
  void deselectItem(int tree, int item) override { deselected.emplace_back(tree, item); }
  void redrawFileList(int tree) override { redrawn.push_back(tree); }
};

class TransferFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState(1);
    ResetSettings();
    ResetTransferState();
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    seams.transferDialogs = &dialogs;
    seams.transferPanes = &panes;
    seams.stagingPath = (work.path() / "Trelvo.TM1").string();
    InstallSeams(std::move(seams));
    for (int tree = 0; tree < 2; ++tree) {
      TreeSection& drive = App().trees[tree].sections[0];
      drive.displayName = "(/)";
      drive.currentFolder = local.str() + "/";
      App().trees[tree].depth[0] = 2;
    }
    App().transferType = kTypeBinary;
  }
  void TearDown() override {
    for (auto& [h, e] : sessions_) e->ftp_close(h);
    InstallSeams({});
    // Taking a host out makes a local drive's folder the working folder:
    // leave none of this test's folders as the next server's.
    if (::chdir("/") != 0) ADD_FAILURE() << "chdir /";
  }

  // A pyftpdlib server on `address` serving `root` to user "u" (password "p").
  std::unique_ptr<ServerProcess> startServer(const TempDir& root,
                                             const std::string& address = "127.0.0.1",
                                             std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--root", root.str(), "--user", "u:p", "--address", address};
    args.insert(args.end(), extra.begin(), extra.end());
    auto server = std::make_unique<ServerProcess>(FtpServerCommand(args));
    EXPECT_TRUE(server->ok());
    return server;
  }

  // Logs in and makes the session the tree's host section (the section
  // before "Remote Connections"); returns its index.
  int addHost(int tree, const std::string& address, int port, const std::string& name,
              int hostType = HOST_UNIX) {
    engine.setConnectTimeout(std::chrono::seconds(3));
    engine.setReplyTimeout(std::chrono::seconds(3));
    engine.setDataTimeout(std::chrono::seconds(3));
    const FtpHandle h = engine.ftp_open(0, address.c_str(), port);
    EXPECT_TRUE(IsValidHandle(h));
    EXPECT_EQ(engine.ftp_login(h, "u", "p"), 0);
    sessions_[h] = &engine;
    return addSection(tree, h, name, hostType, "/");
  }

  int addSection(int tree, FtpHandle h, const std::string& name, int hostType,
                 const std::string& folder) {
    Tree& t = App().trees[tree];
    const int index = t.count - 1;
    t.sections[index + 1] = t.sections[index];
    TreeSection& s = t.sections[index];
    s = TreeSection{};
    s.displayName = name;
    s.currentFolder = folder;
    s.connected = 1;
    s.sessionHandle = h;
    s.hostType = hostType;
    t.depth[index] = 1;
    t.path = folder;
    ++t.count;
    return index;
  }

  // A download (or local copy) job from `section` of the upper tree to the
  // local drive of `targetTree`, as the Download command makes it.
  TransferJob job(int sourceSection, int targetTree, int targetSection,
                  std::vector<std::string> names, std::vector<std::uint64_t> sizes) {
    TransferJob j;
    j.sourceTree = 0;
    j.sourceSection = sourceSection;
    j.targetTree = targetTree;
    j.targetSection = targetSection;
    j.treeDrop = true;
    j.firstItem = 0;
    j.dropLine = 0;
    j.lastSelection = 2;
    j.lastSectionFirstItem = 50;
    j.sourceLastSelection = 7;
    j.names = std::move(names);
    j.sizes = std::move(sizes);
    for (std::size_t i = 0; i < j.names.size(); ++i) j.items.push_back(static_cast<int>(i) + 10);
    return j;
  }

  TempDir work;
  TempDir local;
  ScriptedPrompts prompts;
  ScriptedTransferPrompts dialogs;
  RecordingPanes panes;
  VossikEngine engine;

 private:
  std::map<FtpHandle, FtpEngine*> sessions_;
};

}  // namespace trelvo::test
