// Fixture for the explorer core: real temporary folders as the local drives
// (through TRELVO_DRIVES), a profile file and settings of its own, scripted
// prompts that pass the views' notification on to the document, and a
// scripted frame that answers the explorer's dialogs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QSettings>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "profile/app_settings.h"
#include "profile/profile_file.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "explorer/connection_commands.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "session/connection_manager.h"
#include "engine_interface/ftp_engine.h"
#include "session/connect_prompts.h"
#include "support/scripted_prompts.h"
#include "support/seams.h"
#include "support/temp_dir.h"

namespace trelvo::test {

inline const bool kExplorerConfigHomeIsolated = [] {
  static TempDir home;
  ::setenv("XDG_CONFIG_HOME", home.str().c_str(), 1);
  return true;
}();

// The program's prompts pass view updates on to the document.
class DocPrompts : public ScriptedPrompts {
 public:
  CMainDoc* doc = nullptr;
  void updateAllViews(int hint) override {
    ScriptedPrompts::updateAllViews(hint);
    if (doc) doc->UpdateAllViews(nullptr, hint);
  }
};

// The explorer's dialogs answered from queues, and the frame's reactions recorded.
class ScriptedFrame : public ExplorerPrompts, public FrameHooks {
 public:
  std::deque<std::optional<std::string>> folders;  // nothing: Cancel
  std::deque<std::optional<PartitionChoice>> partitions;
  std::deque<std::optional<int>> choices;  // drive and disconnect dialogs
  std::vector<std::vector<std::string>> choiceLists;
  std::vector<int> choicePreselected;
  std::vector<std::string> titles;
  std::vector<std::string> statistics;
  int beeps = 0;
  bool disconnectAvailable = false;

  std::optional<std::string> changeFolderDialog(std::string_view) override { return Next(folders); }
  std::optional<PartitionChoice> changePartitionDialog() override { return Next(partitions); }
  std::optional<int> driveDialog(const std::vector<std::string>& names, int pre) override {
    return Choice(names, pre);
  }
  std::optional<int> disconnectDialog(const std::vector<std::string>& names, int pre) override {
    return Choice(names, pre);
  }
  void setWindowTitle(std::string_view title) override { titles.emplace_back(title); }
  void setDisconnectAvailable(bool available) override { disconnectAvailable = available; }
  void beep() override { ++beeps; }
  void setStatisticsText(std::string_view text) override { statistics.emplace_back(text); }

 private:
  template <class T>
  static std::optional<T> Next(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto v = queue.front();
    queue.pop_front();
    return v;
  }
  std::optional<int> Choice(const std::vector<std::string>& names, int pre) {
    choiceLists.push_back(names);
    choicePreselected.push_back(pre);
    return Next(choices);
  }
};

// Answers the connection manager's dialogs: the Connect dialog from `connect`.
class ConnectDialogs : public ConnectPrompts {
 public:
  std::optional<ConnectParameters> connect;
  std::optional<std::string> passwordDialog(std::string_view) override { return std::nullopt; }
  bool connectDialog(ConnectParameters& out) override {
    if (!connect) return false;
    out = *connect;
    return true;
  }
};

struct Line {
  std::string text;
  int image;
  bool operator==(const Line&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{\"" << l.text << "\", " << l.image << "}";
}

class ExplorerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TRELVO_PROFILE", (profileDir.path() / "Trelvo.WRK").c_str(), 1);
    QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
    ResetAppState(0);
    ResetSettings();
    ResetConnectionManager();
    doc = std::make_unique<CMainDoc>();
    ProgramSeams seams;
    seams.prompts = &prompts;
    seams.connectDialogs = &dialogs;
    seams.sectionObserver = doc.get();
    InstallSeams(std::move(seams));
    ASSERT_TRUE(ReadSettingsRecord());
    // Local navigation makes folders the process's current directory; the
    // servers the tests start must not inherit one that was deleted.
    ASSERT_EQ(::chdir(TRELVO_SOURCE_DIR), 0);
    // Temporary folder names hold capitals; lower-case display is tested on its own.
    Settings().lowerCase = {false, false};
    prompts.doc = doc.get();
    doc->setPrompts(&frame);
    doc->setFrame(&frame);
  }
  void TearDown() override {
    InstallSeams({});
    prompts.doc = nullptr;
    doc.reset();
    ::unsetenv("TRELVO_PROFILE");
    ::unsetenv("TRELVO_DRIVES");
    if (::chdir(TRELVO_SOURCE_DIR) != 0) ADD_FAILURE() << "chdir back failed";
    QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
  }

  // Drives made of folders "drive0" .. under the temporary folder, read
  // through TRELVO_DRIVES as the program reads them.
  void startWithDrives(int n) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      const std::string root = (disk.path() / ("drive" + std::to_string(i))).string();
      std::filesystem::create_directories(root);
      list += (i ? ":" : "") + root;
      roots.push_back(root + "/");
    }
    ::setenv("TRELVO_DRIVES", list.c_str(), 1);
    doc->InitialUpdate();
  }
  void mkdirs(const std::string& relative) {
    std::filesystem::create_directories(disk.path() / relative);
  }

  TreePane& tree(int t = 0) { return doc->tree(t); }
  FileListPane& list(int t = 0) { return doc->list(t); }
  std::vector<Line> lines(int t = 0) {
    std::vector<Line> out;
    const TreeItems& items = doc->tree(t).items();
    for (int i = 0; i < items.count(); ++i) out.push_back({items.at(i).text, items.at(i).image});
    return out;
  }
  // Line `i` of tree `t`, or {"<none>", -1} past the end.
  Line lineAt(int i, int t = 0) {
    const TreeItems& items = doc->tree(t).items();
    if (!items.valid(i)) return {"<none>", -1};
    return {items.at(i).text, items.at(i).image};
  }
  int row(const std::string& text, int t = 0) {
    const TreeItems& items = doc->tree(t).items();
    for (int i = 0; i < items.count(); ++i)
      if (items.at(i).text == text) return i;
    return -1;
  }
  // Selects the line with `text` as the user would.
  void select(const std::string& text, int t = 0) {
    const int r = row(text, t);
    ASSERT_GE(r, 0) << text;
    doc->tree(t).SelectItem(r);
  }
  // Connects the active tree through the Connect command to a test server
  // on loopback that knows user "smith" with password "pw".
  void connectTestServer(int port, int hostType) {
    ConnectParameters p;
    p.hostName = "127.0.0.1";
    p.port = port;
    p.hostType = hostType;
    p.login = "smith";
    p.password = "pw";
    dialogs.connect = p;
    ConnectCommand(*doc);
  }
  // How such a host is named (its header line, host lists, captions).
  static std::string TestServerName(int port) { return "smith@127.0.0.1:" + std::to_string(port); }
  // Closes the engine sessions of the hosts the trees still hold.
  void closeHostSessions(FtpEngine& engine) {
    for (Tree& t : App().trees)
      for (int s = App().ndrives; s < t.count - 1; ++s)
        if (IsValidHandle(t.sections[s].sessionHandle))
          engine.ftp_close(t.sections[s].sessionHandle);
  }
  // Selects the row showing `name` in the list of tree `t`, with `mark` as
  // the click-again mark of the row.
  void selectRow(int t, const std::string& name, int mark = 0) {
    FileRows& rows = list(t).rows();
    for (int r = 0; r < rows.count(); ++r)
      if (rows.at(r).name == name) {
        rows.setSelected(r, true);
        if (mark) rows.setMark(r, mark);
        return;
      }
    ADD_FAILURE() << name << " not in list " << t;
  }
  std::vector<std::string> rowNames(int t = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < doc->list(t).rows().count(); ++i)
      out.push_back(doc->list(t).rows().at(i).name);
    return out;
  }

  TempDir profileDir;
  TempDir disk;
  std::vector<std::string> roots;
  DocPrompts prompts;
  ConnectDialogs dialogs;
  ScriptedFrame frame;
  std::unique_ptr<CMainDoc> doc;
};

}  // namespace trelvo::test
