// The Print command over the explorer core: the confirmation, the print
// jobs it starts, local files read in blocks, remote files fetched in Binary
// straight into the layout (a pyftpdlib server on loopback, and a scripted
// engine where the calls themselves are the point).
#include "printing/file_print.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../explorer/explorer_fixture.h"
#include "../transfer/transfer_fixture.h"
#include "model/host_types.h"
#include "engine/vossik_engine.h"
#include "explorer/connection_commands.h"
#include "support/scripted_engine.h"
#include "support/server_process.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// 80 characters a line and room for a thousand lines a page.
PrintGeometry WidePage() {
  PrinterMetrics m;
  m.lineHeight = 10;
  m.charWidth = 10;
  m.pageWidth = 850;
  m.pageHeight = 10000;
  return PageGeometry(m);
}

// Print jobs on paper of its own: each started job records its pages
// ("page") and lines of text.
class RecordingPrintJobs : public PrintJobs, public PrintSurface {
 public:
  std::deque<int> starts;  // StartPrintJob's answers; empty: 1
  std::vector<std::string> docNames;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> printed;  // per started job
  std::vector<bool> discarded;                    // per ended job
  int ended = 0;

  int StartPrintJob(std::string_view docName, std::string_view header) override {
    docNames.emplace_back(docName);
    headers.emplace_back(header);
    int answer = 1;
    if (!starts.empty()) {
      answer = starts.front();
      starts.pop_front();
    }
    if (answer == 1) {
      job_ = StartPrintLayout(*this, WidePage(), header);
      printed.emplace_back();
    }
    return answer;
  }
  PrintJob& layout() override { return job_; }
  void EndPrintJob() override {
    EndPrintLayout(job_);
    discarded.push_back(job_.abortRequested);
    ++ended;
  }
  void startPage() override { printed.back().push_back("page"); }
  void endPage() override {}
  void drawText(int, std::string_view text, PrintAlign align) override {
    if (align == PrintAlign::Left) printed.back().emplace_back(text);
  }

 private:
  PrintJob job_;
};

// Records the hints of the document's updates.
class HintRecorder : public DocView {
 public:
  std::vector<int> hints;
  int viewHint() const override { return 0; }
  void OnUpdate(DocView*, int hint) override { hints.push_back(hint); }
};

class FilePrintTest : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    ResetTransferState();
    engine.setConnectTimeout(std::chrono::seconds(3));
    engine.setReplyTimeout(std::chrono::seconds(3));
    engine.setDataTimeout(std::chrono::seconds(3));
    ProgramSeams seams = Seams();
    seams.engine = &engine;
    seams.transferDialogs = &confirms;
    seams.printJobs = &jobs;
    InstallSeams(std::move(seams));
    startWithDrives(2);
    doc->AddView(&updates);
  }
  void TearDown() override {
    doc->RemoveView(&updates);
    closeHostSessions(engine);
    ExplorerFixture::TearDown();
    if (::chdir("/") != 0) ADD_FAILURE() << "chdir /";
  }
  void connect() {
    server = std::make_unique<ServerProcess>(
        FtpServerCommand({"--root", root.str(), "--user", "smith:pw"}));
    ASSERT_TRUE(server->ok());
    connectTestServer(server->port(), HOST_UNIX);
    ASSERT_EQ(App().trees[0].count, 4);
  }
  // The engine calls of interest, as "method arg...".
  std::vector<std::string> typeAndGetCalls() const {
    std::vector<std::string> out;
    for (const EngineCall& c : scripted.calls) {
      if (c.method != "ftp_set_type" && c.method != "ftp_get") continue;
      std::string s = c.method;
      for (const std::string& a : c.args) s += " " + a;
      out.push_back(s);
    }
    return out;
  }

  TempDir root;
  VossikEngine engine;
  ScriptedEngine scripted;
  ScriptedTransferPrompts confirms;
  RecordingPrintJobs jobs;
  HintRecorder updates;
  std::unique_ptr<ServerProcess> server;
};

TEST_F(FilePrintTest, NothingSelected) {
  PrintSelectedFiles(*doc);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "No files selected, please select a file and retry");
  EXPECT_EQ(prompts.messages[0].icon, Icon::None);
  EXPECT_TRUE(jobs.headers.empty());
}

TEST_F(FilePrintTest, RemoteFileFromARealServer) {
  // CR LF line ends, a line of 200 characters, one of exactly 80 and a last
  // line without a line feed.
  root.write("report.txt",
             "title\r\n" + std::string(200, 'x') + "\r\n" + std::string(80, 'y') + "\nlast");
  connect();
  App().transferType = kTypeAscii;
  selectRow(0, "report.txt");
  updates.hints.clear();
  PrintSelectedFiles(*doc);
  ASSERT_TRUE(prompts.messages.empty()) << prompts.texts()[0];
  EXPECT_EQ(confirms.confirmTexts, std::vector<std::string>{"report.txt : Ok to print file ?"});
  EXPECT_EQ(jobs.docNames, std::vector<std::string>{TestServerName(server->port())});
  ASSERT_EQ(jobs.printed.size(), 1u);
  EXPECT_EQ(jobs.printed[0],
            (std::vector<std::string>{"page", "title", std::string(80, 'x'), std::string(80, 'x'),
                                      std::string(40, 'x'), std::string(80, 'y'), "last"}));
  EXPECT_EQ(jobs.discarded, std::vector<bool>{false});
  EXPECT_EQ(App().transferType, kTypeAscii);
  EXPECT_EQ(App().busy, 0);
  EXPECT_EQ(updates.hints, std::vector<int>{2});
}

TEST_F(FilePrintTest, RemoteTypeSwitchAndVmsNames) {
  connect();
  UseEngine(scripted);
  scripted.scriptGetData("one\r\ntwo");
  FileRow row;
  row.name = "NOTES.TXT;3";
  row.size = "8";
  row.selected = true;
  Settings().confirmPrint = false;

  const struct {
    const char* name;
    int type;
    int hostType;
    const char* folder;
    std::vector<std::string> calls;
  } cases[] = {
      {"ASCII is switched to Binary and back",
       kTypeAscii,
       HOST_UNIX,
       "/pub/",
       {"ftp_set_type 101", "ftp_get NOTES.TXT;3", "ftp_set_type 100"}},
      {"Binary stays", kTypeBinary, HOST_UNIX, "/pub/", {"ftp_get NOTES.TXT;3"}},
      {"VMS name in the current folder",
       kTypeBinary,
       HOST_VMS_MULTINET,
       "DISK:[USER.SUB]",
       {"ftp_get DISK:[]NOTES.TXT;3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted.calls.clear();
    jobs.printed.clear();
    TreeSection& sec = App().trees[0].sections[App().trees[0].current];
    sec.hostType = c.hostType;
    sec.currentFolder = c.folder;
    App().transferType = c.type;
    list(0).rows().fill({row});
    PrintSelectedFiles(*doc);
    EXPECT_EQ(typeAndGetCalls(), c.calls);
    ASSERT_EQ(jobs.printed.size(), 1u);
    EXPECT_EQ(jobs.printed[0], (std::vector<std::string>{"page", "one", "two"}));
    EXPECT_EQ(jobs.headers.back(), "NOTES.TXT;3");
    EXPECT_EQ(App().transferType, c.type);
  }
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(FilePrintTest, RemoteFailures) {
  root.write("a.txt", "a");
  connect();
  UseEngine(scripted);
  App().transferType = kTypeAscii;
  selectRow(0, "a.txt");
  Settings().confirmPrint = false;

  // A reply code: whatever came is thrown away and the command says so.
  scripted.script("ftp_get", 550);
  scripted.scriptGetData("partial");
  PrintSelectedFiles(*doc);
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{"a.txt : Unable to print"});
  EXPECT_EQ(jobs.discarded, std::vector<bool>{true});
  EXPECT_EQ(App().trees[0].count, 4);

  // The connection went: the host leaves its tree, and no type is sent to it.
  prompts.messages.clear();
  scripted.calls.clear();
  selectRow(0, "a.txt");
  scripted.script("ftp_get", -3);
  PrintSelectedFiles(*doc);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "Connection was closed by host, please connect again");
  EXPECT_EQ(prompts.messages[0].caption, TestServerName(server->port()));
  EXPECT_EQ(App().trees[0].count, 3);
  EXPECT_EQ(typeAndGetCalls(), (std::vector<std::string>{"ftp_set_type 101", "ftp_get a.txt"}));
  EXPECT_EQ(jobs.discarded, (std::vector<bool>{true, true}));
  EXPECT_EQ(App().busy, 0);
}

TEST_F(FilePrintTest, LocalFilesAndTheConfirmation) {
  // A line that runs across the first two 4096-byte blocks.
  std::string big;
  while (big.size() < 4080) big += std::string(79, 'b') + "\n";
  big += "0123456789abcdefghij\nend\n";
  std::ofstream(roots[1] + "a.txt") << big;
  std::ofstream(roots[1] + "b.txt") << "bee";
  std::ofstream(roots[1] + "c.txt") << "sea\f";
  select("(" + roots[1] + ")", 1);
  App().activeTree = 1;

  const struct {
    const char* name;
    std::deque<ConfirmAnswer> answers;
    std::vector<std::string> printedHeaders;
    std::size_t questions;
  } cases[] = {
      {"No skips a file", {ConfirmAnswer::No, ConfirmAnswer::Yes, ConfirmAnswer::No}, {"b.txt"}, 3},
      {"Yes to all asks no more", {ConfirmAnswer::YesToAll}, {"a.txt", "b.txt", "c.txt"}, 1},
      {"Cancel ends the command", {ConfirmAnswer::Yes, ConfirmAnswer::Cancel}, {"a.txt"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list(1).rows().setAll(true, 1);
    confirms.confirms = c.answers;
    confirms.confirmTexts.clear();
    jobs.headers.clear();
    jobs.printed.clear();
    updates.hints.clear();
    PrintSelectedFiles(*doc);
    std::vector<std::string> expected;
    for (const std::string& h : c.printedHeaders) expected.push_back(roots[1] + h);
    EXPECT_EQ(jobs.headers, expected);
    EXPECT_EQ(confirms.confirmTexts.size(), c.questions);
    EXPECT_EQ(confirms.confirmTexts[0], roots[1] + "a.txt : Ok to print file ?");
    EXPECT_EQ(updates.hints, std::vector<int>{8});
  }
  EXPECT_EQ(App().abortRequested, 1);

  list(1).rows().setAll(true, 1);
  confirms.confirms = {ConfirmAnswer::YesToAll};
  jobs.printed.clear();
  PrintSelectedFiles(*doc);
  ASSERT_EQ(jobs.printed.size(), 3u);
  const std::vector<std::string>& a = jobs.printed[0];
  ASSERT_GE(a.size(), 3u);
  EXPECT_EQ(a[a.size() - 2], "0123456789abcdefghij");
  EXPECT_EQ(a.back(), "end");
  EXPECT_EQ(jobs.printed[1], (std::vector<std::string>{"page", "bee"}));
  EXPECT_EQ(jobs.printed[2], (std::vector<std::string>{"page", "sea"}));
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(FilePrintTest, PrintJobsThatDoNotStartAndFilesThatDoNotOpen) {
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(roots[0] + name) << name;
  select("(" + roots[0] + ")", 0);
  Settings().confirmPrint = false;

  // Cancel in the print dialog ends the command without a word.
  list(0).rows().setAll(true, 1);
  jobs.starts = {0};
  PrintSelectedFiles(*doc);
  EXPECT_EQ(jobs.headers, std::vector<std::string>{roots[0] + "a.txt"});
  EXPECT_TRUE(prompts.messages.empty());

  // No printer: the header path and the end of the command.
  list(0).rows().setAll(true, 1);
  jobs.headers.clear();
  jobs.starts = {-1};
  PrintSelectedFiles(*doc);
  EXPECT_EQ(jobs.headers, std::vector<std::string>{roots[0] + "a.txt"});
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{roots[0] + "a.txt : Unable to print"});
  EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
  EXPECT_EQ(jobs.ended, 0);

  // A file gone since it was listed: said, and its job still ends.
  prompts.messages.clear();
  fs::remove(roots[0] + "a.txt");
  list(0).rows().setAll(true, 1);
  PrintSelectedFiles(*doc);
  EXPECT_EQ(prompts.texts(),
            std::vector<std::string>{"Unable to open file :" + roots[0] + "a.txt"});
  EXPECT_EQ(jobs.ended, 2);
  EXPECT_EQ(jobs.printed.back(), (std::vector<std::string>{"page", "b.txt"}));

  // A file that opens but cannot be read (a folder in its place): said,
  // and its job is thrown away rather than ended as if printed.
  prompts.messages.clear();
  fs::create_directory(roots[0] + "c.txt");
  ASSERT_EQ(jobs.StartPrintJob("host", roots[0] + "c.txt"), 1);
  EXPECT_FALSE(PrintLocalFile(jobs.layout(), roots[0] + "c.txt"));
  jobs.EndPrintJob();
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{roots[0] + "c.txt : Unable to print"});
  EXPECT_EQ(jobs.discarded.back(), true);
}

TEST_F(FilePrintTest, AbortThrowsTheJobAwayAndEndsTheCommand) {
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(roots[0] + name) << "text\n";
  select("(" + roots[0] + ")", 0);
  Settings().confirmPrint = false;
  list(0).rows().setAll(true, 1);
  // The user presses Abort while the first file is read.
  prompts.onPump = [] { App().abortRequested = 1; };
  PrintSelectedFiles(*doc);
  prompts.onPump = nullptr;
  EXPECT_EQ(jobs.headers, std::vector<std::string>{roots[0] + "a.txt"});
  EXPECT_EQ(jobs.discarded, std::vector<bool>{true});
  EXPECT_EQ(App().busy, 0);
  EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace
}  // namespace trelvo::test
