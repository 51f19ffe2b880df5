// The View command over the explorer core: which file the selections name,
// local files handed to the viewer as they are, remote files fetched from a
// pyftpdlib server on loopback into the user's private view folder.
#include "transfer/file_view.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "../explorer/explorer_fixture.h"
#include "model/host_types.h"
#include "engine/vossik_engine.h"
#include "explorer/connection_commands.h"
#include "explorer/file_viewer.h"
#include "support/server_process.h"
#include "transfer/transfer_state.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Appended after the file name, both for a file listed with size 0 and for a remote file that
// cannot be fetched.
constexpr std::string_view kEmpty = " : File is either empty or of unknown type, nothing to view";

// Loads what it is given unless told to fail; records what it was asked.
class RecordingViewer : public FileViewer {
 public:
  std::vector<std::string> paths;
  std::string contents;  // of the last file loaded
  int rowShown = 0;
  bool fail = false;

  void setViewerPath(std::string_view path) override {
    paths.emplace_back(path);
    // On fail the viewer reports an empty loaded path, so viewerPath differs from the path given
    // and the caller treats the load as failed; the file is still read into contents.
    loaded_ = fail ? std::string() : std::string(path);
    std::ifstream in{std::string(path), std::ios::binary};
    contents.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string viewerPath() const override { return loaded_; }
  void showViewerRow() override {
    ++rowShown;
    // Marks the row as shown in settings, which is how a later view knows not to open it again.
    Settings().viewerShown = true;
  }

 private:
  std::string loaded_;
};

class FileViewTest : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    ::setenv("XDG_CACHE_HOME", cache.str().c_str(), 1);
    // With XDG_CACHE_HOME pointed at a temporary folder, the view folder resolves to the path
    // viewFolder() builds.
    ResetTransferState();
    // Three-second waits make a silent server fail the test rather than hang it.
    engine.setConnectTimeout(std::chrono::seconds(3));
    engine.setReplyTimeout(std::chrono::seconds(3));
    engine.setDataTimeout(std::chrono::seconds(3));
    // The engine and the recording viewer are installed as seams, so ViewSelectedFile reaches them
    // through program state.
    ProgramSeams seams = Seams();
    seams.engine = &engine;
    seams.viewer = &viewer;
    InstallSeams(std::move(seams));
    startWithDrives(2);
  }
  void TearDown() override {
    // Host sessions are closed before the base teardown runs.
    closeHostSessions(engine);
    ExplorerFixture::TearDown();
    ::unsetenv("XDG_CACHE_HOME");
    if (::chdir("/") != 0) ADD_FAILURE() << "chdir /";
  }
  // Starts pyftpdlib on the temporary root with user smith plus any extra server arguments and
  // connects to it; the first tree then has four items.
  void connect(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--root", root.str(), "--user", "smith:pw"};
    args.insert(args.end(), extra.begin(), extra.end());
    server = std::make_unique<ServerProcess>(FtpServerCommand(args));
    ASSERT_TRUE(server->ok());
    connectTestServer(server->port(), HOST_UNIX);
    ASSERT_EQ(App().trees[0].count, 4);
  }
  void deselectAll() {
    // Clears every row in both lists.
    for (int t = 0; t < 2; ++t) list(t).rows().setAll(false, 0);
  }
  std::string viewFolder() const { return (cache.path() / "Trelvo" / "view").string(); }

  TempDir cache;
  TempDir root;
  VossikEngine engine;
  RecordingViewer viewer;
  std::unique_ptr<ServerProcess> server;
};

TEST_F(FileViewTest, SelectionsThatNameNoSingleFile) {
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(roots[0] + name) << "x";
  // With only the drive entries selected, no file row is selected and the first message follows;
  // two rows in each list give the second.
  select("(" + roots[0] + ")", 0);
  select("(" + roots[0] + ")", 1);
  ViewSelectedFile(*doc);
  selectRow(0, "a.txt");
  selectRow(0, "b.txt");
  selectRow(1, "a.txt");
  selectRow(1, "b.txt");
  ViewSelectedFile(*doc);
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[0].text, "No files selected, please select a file and retry");
  EXPECT_EQ(prompts.messages[1].text, "Multiple selections, please select only one file and retry");
  for (const ShownMessage& m : prompts.messages) EXPECT_EQ(m.icon, Icon::Stop);
  EXPECT_TRUE(viewer.paths.empty());

  // Two in the upper list and one in the lower: the lower one is shown.
  list(1).rows().setSelected(0, false);
  ViewSelectedFile(*doc);
  // Row 0 of the lower list is a.txt, so b.txt is left alone there and is the file viewed; no new
  // message is added.
  EXPECT_EQ(viewer.paths, std::vector<std::string>{roots[0] + "b.txt"});
  EXPECT_EQ(prompts.messages.size(), 2u);
}

TEST_F(FileViewTest, LocalFiles) {
  std::ofstream(roots[0] + "empty.txt") << "";
  std::ofstream(roots[0] + "text.txt") << "local text";
  select("(" + roots[0] + ")", 0);

  // Listed with size 0: reported, never handed to the viewer.
  selectRow(0, "empty.txt");
  ViewSelectedFile(*doc);
  ASSERT_EQ(prompts.texts(), std::vector<std::string>{"empty.txt" + std::string(kEmpty)});
  EXPECT_TRUE(viewer.paths.empty());

  // The first view opens the viewer row, the next leaves it as it is.
  deselectAll();
  selectRow(0, "text.txt");
  ViewSelectedFile(*doc);
  ViewSelectedFile(*doc);
  // Local files are passed by their own path, not copied.
  EXPECT_EQ(viewer.paths, std::vector<std::string>(2, roots[0] + "text.txt"));
  EXPECT_EQ(viewer.contents, "local text");
  // showViewerRow ran once, because the first call set viewerShown.
  EXPECT_EQ(viewer.rowShown, 1);

  // The viewer holds another path than it was given: it did not load it.
  viewer.fail = true;
  ViewSelectedFile(*doc);
  EXPECT_EQ(prompts.texts().back(), "text.txt : Unable to view file");
  EXPECT_EQ(prompts.messages.back().icon, Icon::Stop);
}

TEST_F(FileViewTest, RemoteFilesGoThroughPrivateViewFiles) {
  root.write("notes.txt", "remote notes\r\n");
  root.write("empty.txt", "");
  connect();
  // Binary type keeps the CR LF bytes exactly as the server holds them.
  App().transferType = kTypeBinary;
  // Left by an earlier view, and a file of someone else's in the folder.
  fs::create_directories(viewFolder());
  std::ofstream(viewFolder() + "/TrelvotmpVVVold.txt") << "old";
  std::ofstream(viewFolder() + "/keep.txt") << "keep";

  selectRow(0, "notes.txt");
  ViewSelectedFile(*doc);
  ASSERT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
  const std::string viewFile = viewFolder() + "/TrelvotmpVVVnotes.txt";
  EXPECT_EQ(viewer.paths, std::vector<std::string>{viewFile});
  EXPECT_EQ(viewer.contents, "remote notes\r\n");
  EXPECT_EQ(viewer.rowShown, 1);
  EXPECT_FALSE(fs::exists(viewFolder() + "/TrelvotmpVVVold.txt"));
  EXPECT_TRUE(fs::exists(viewFolder() + "/keep.txt"));
  struct stat st {};
  ASSERT_EQ(::stat(viewFolder().c_str(), &st), 0);
  // The view folder is open to its owner only, and the view file is readable and writable by its
  // owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(viewFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The busy count is back at zero after the view.
  EXPECT_EQ(App().busy, 0);

  // An empty remote file is reported and not shown.
  deselectAll();
  selectRow(0, "empty.txt");
  ViewSelectedFile(*doc);
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"empty.txt" + std::string(kEmpty)});
  EXPECT_EQ(viewer.paths.size(), 1u);
  // The previous view file for notes.txt is gone, although the new fetch yielded nothing to show.
  EXPECT_FALSE(fs::exists(viewFile));  // deleted before the fetch

  // A file listed that the server no longer has.
  deselectAll();
  FileRow gone;
  gone.name = "gone.txt";
  gone.size = "9";
  gone.selected = true;
  // This row exists only in the list and has a nonzero size, so the size check passes and the
  // failure comes from the fetch.
  list(0).rows().insertSorted(gone);
  ViewSelectedFile(*doc);
  EXPECT_EQ(prompts.texts().back(), "gone.txt" + std::string(kEmpty));
}

TEST_F(FileViewTest, AViewFolderPlantedAsALinkIsNotWrittenThrough) {
  root.write("notes.txt", "remote notes");
  connect();
  TempDir elsewhere;
  fs::create_directories(cache.path() / "Trelvo");
  // The view folder is replaced by a symbolic link to another temporary folder; the view refuses
  // to create its file there.
  fs::create_directory_symlink(elsewhere.path(), viewFolder());
  selectRow(0, "notes.txt");
  ViewSelectedFile(*doc);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Unable to create file, disk may be write protected : " +
                                     viewFolder() + "/TrelvotmpVVVnotes.txt"});
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_TRUE(viewer.paths.empty());
  EXPECT_EQ(App().busy, 0);
}

TEST_F(FileViewTest, ServerNamesStayInsideTheViewFolder) {
  const struct {
    const char* remote;
    const char* local;
  } rows[] = {
      {"notes.txt", "TrelvotmpVVVnotes.txt"},
      {"../x", "TrelvotmpVVV.._x"},
      {"a/b", "TrelvotmpVVVa_b"},
      {"/etc/passwd", "TrelvotmpVVV_etc_passwd"},
      {"..", "TrelvotmpVVV.."},
      {"line\nbreak", "TrelvotmpVVVline_break"},
      {"gr\xc3\xbc\xc3\x9f.txt", "TrelvotmpVVVgr\xc3\xbc\xc3\x9f.txt"},
      {"gr\xfc\xdf.txt", "TrelvotmpVVVgr__.txt"},
  };
  // Slashes and the newline become underscores after the fixed prefix, a valid multibyte sequence
  // passes unchanged, and each of the two stray high bytes becomes one underscore. ".." behind the
  // prefix is an ordinary name.
  for (const auto& r : rows) EXPECT_EQ(ViewFileName(r.remote), r.local) << r.remote;
  // A 400-character name is cut to 255 characters, prefix included.
  EXPECT_EQ(ViewFileName(std::string(400, 'n')).size(), 255u);
}

TEST_F(FileViewTest, LostConnectionTakesTheHostOut) {
  root.write("notes.txt", "remote notes");
  // The dropping handler closes the connection during the fetch.
  connect({"--handler", "transfer_handlers.py:DroppingHandler"});
  selectRow(0, "notes.txt");
  ViewSelectedFile(*doc);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "Connection was closed by host, please connect again");
  EXPECT_EQ(prompts.messages[0].caption, TestServerName(server->port()));
  EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
  // The lost host is taken out of the tree, so its count falls from four to three.
  EXPECT_EQ(App().trees[0].count, 3);
  EXPECT_TRUE(viewer.paths.empty());
  EXPECT_EQ(App().busy, 0);
}

}  // namespace
}  // namespace trelvo::test
