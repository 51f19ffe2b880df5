// Prints figures of the explorer core (run it from a release build):
//  - a remote folder of 100,000 files from the engine's listing lines to a
//    filled, sorted file list, beside the parsers alone on the same lines;
//  - a local folder of 100,000 files read into the file list;
//  - a host unfolding with 2,000 and with 20,000 subfolders under it.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "profile/app_settings.h"
#include "model/host_types.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "listing/listing_store.h"

namespace {

using Clock = std::chrono::steady_clock;
using trelvo::App;

// Wall time since `from` in seconds, read from the steady clock so that changes to the system
// clock cannot skew a round.
double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

std::string RandomName(std::mt19937& random) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  // The top bound is sizeof kChars - 2 because sizeof counts the closing null: 63 characters give
  // sizeof 64, so indexes run from 0 to 62.
  std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
  std::string name;
  for (int i = 0; i < 14; ++i) name.push_back(kChars[pick(random)]);
  return name;
}

// Each line is a UNIX long-listing file entry with size 1000 + i (i = 0 gives 1000) and a random
// .txt name. Seed 1 makes every call return the same lines.
std::vector<std::string> FileLines(int n) {
  std::mt19937 random(1);
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i)
    lines.push_back("-rw-r--r--   1 smith  users " + std::to_string(1000 + i) + " Jan  5 10:30 " +
                    RandomName(random) + ".txt");
  return lines;
}

std::vector<std::string> FolderLines(int n) {
  std::mt19937 random(2);
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i)
    lines.push_back("drwxr-xr-x   2 smith  users      512 Feb 10 09:00 " + RandomName(random));
  return lines;
}

// An engine that answers a listing with prepared lines and everything else with 0.
class LinesEngine : public trelvo::FtpEngine {
 public:
  // Not owned; it points at a vector that must outlive every listing call.
  const std::vector<std::string>* lines = nullptr;
  trelvo::FtpHandle ftp_open(trelvo::WindowHandle, const char*, int) override { return 1; }
  trelvo::FtpHandle ftp_open_firewall(trelvo::WindowHandle, int, int, int,
                                      FirewallRequest*) override {
    return 1;
  }
  int ftp_login(trelvo::FtpHandle, const char*, const char*) override { return 0; }
  int ftp_account(trelvo::FtpHandle, const char*) override { return 0; }
  int ftp_set_passive(trelvo::FtpHandle, int, int) override { return 0; }
  int ftp_quote(trelvo::FtpHandle, const char*, char* reply, int) override {
    reply[0] = '\0';
    return 0;
  }
  int ftp_pwd(trelvo::FtpHandle, char* reply, int size) override {
    std::snprintf(reply, static_cast<std::size_t>(size), "257 \"/\" is cwd.");
    return 0;
  }
  int ftp_chdir(trelvo::FtpHandle, const char*) override { return 0; }
  int ftp_cdup(trelvo::FtpHandle) override { return 0; }
  // Each line goes to the callback as a null-terminated copy, with its length counted without the
  // null. ParseOnly hands lines to ListLine the same way, so both timings parse the same bytes.
  int ftp_list(trelvo::FtpHandle, const char*, int, trelvo::FtpLineCallback cb,
               void* context) override {
    std::vector<char> buffer;
    for (const std::string& line : *lines) {
      buffer.assign(line.begin(), line.end());
      buffer.push_back('\0');
      cb(context, buffer.data(), static_cast<int>(line.size()));
    }
    return 0;
  }
  int ftp_set_type(trelvo::FtpHandle, int) override { return 0; }
  int ftp_get(trelvo::FtpHandle, const char*, trelvo::FtpSinkCallback, void*) override { return 0; }
  int ftp_put(trelvo::FtpHandle, int, const char*, trelvo::FtpSourceCallback, void*) override {
    return 0;
  }
  int ftp_transfer_between(trelvo::FtpHandle, trelvo::FtpHandle, int, const char*,
                           const char*) override {
    return 0;
  }
  int ftp_rename(trelvo::FtpHandle, const char*, const char*) override { return 0; }
  int ftp_delete(trelvo::FtpHandle, const char*) override { return 0; }
  int ftp_rmdir(trelvo::FtpHandle, const char*) override { return 0; }
  int ftp_mkdir(trelvo::FtpHandle, const char*) override { return 0; }
  int ftp_capture(trelvo::FtpHandle, int, const char*, int) override { return 0; }
  int ftp_set_trace(trelvo::FtpHandle, trelvo::FtpTraceCallback, void*) override { return 0; }
  int ftp_set_event_callback(trelvo::FtpHandle, trelvo::FtpEventCallback, void*) override {
    return 0;
  }
  int ftp_abort(trelvo::FtpHandle) override { return 0; }
  int ftp_close(trelvo::FtpHandle) override { return 0; }
};

// Prints each message box's text to stderr and answers Ok; status text, view updates and pumping
// do nothing, so no window is needed.
class QuietPrompts : public trelvo::Prompts {
 public:
  trelvo::Answer messageBox(std::string_view text, std::string_view, trelvo::Icon,
                            trelvo::Buttons) override {
    std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    return trelvo::Answer::Ok;
  }
  void setStatusText(std::string_view) override {}
  void updateAllViews(int) override {}
  void pumpMessages() override {}
};

// The parsers and store alone: every line through a run into a tree's
// listing, emptied first as ListCurrentFolder empties it (its room kept).
double ParseOnly(trelvo::Tree& tree, const std::vector<std::string>& lines) {
  tree.listing.clear();
  const auto start = Clock::now();
  trelvo::TreeListingSink sink(tree);
  trelvo::ListingRun run(trelvo::HOST_UNIX, sink);
  {
    trelvo::FolderBatch batch(tree.listing);
    std::vector<char> buffer;
    for (const std::string& line : lines) {
      buffer.assign(line.begin(), line.end());
      buffer.push_back('\0');
      trelvo::ListLine(&run, buffer.data(), static_cast<int>(line.size()));
    }
  }
  return Seconds(start);
}

// Makes section 1 of the upper tree a connected UNIX host and its current section.
void MakeHost(trelvo::CMainDoc& doc) {
  // The host goes at index ndrives: the section already there is copied one slot up and count
  // grows by one. With one drive, section 1 moves to 2 and the host takes 1.
  trelvo::Tree& t = App().trees[0];
  (void)doc;
  const int k = App().ndrives;
  t.sections[static_cast<std::size_t>(k + 1)] = t.sections[static_cast<std::size_t>(k)];
  t.sections[static_cast<std::size_t>(k)] = trelvo::TreeSection{};
  t.sections[static_cast<std::size_t>(k)].displayName = "host";
  t.sections[static_cast<std::size_t>(k)].currentFolder = "/";
  t.sections[static_cast<std::size_t>(k)].connected = 1;
  t.sections[static_cast<std::size_t>(k)].sessionHandle = 1;
  t.sections[static_cast<std::size_t>(k)].hostType = trelvo::HOST_UNIX;
  ++t.count;
  t.current = k;
  App().activeTree = 0;
}

}  // namespace

int main() {
  LinesEngine engine;
  QuietPrompts prompts;
  trelvo::ResetSettings();
  trelvo::Settings().lowerCase = {false, false};
  // It is named by process id so that two runs at once never share it. It holds the drive folder
  // the document starts with and is removed at the end.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("explorer_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch / "drive");
  trelvo::CMainDoc doc;
  doc.InitialUpdate({{(scratch / "drive").string() + "/", {}}});
  // Installed before any listing, so engine calls and prompts reach LinesEngine and QuietPrompts
  // and section changes reach the document; InstallSeams({}) at the end takes them out.
  trelvo::ProgramSeams seams;
  seams.engine = &engine;
  seams.prompts = &prompts;
  seams.sectionObserver = &doc;
  trelvo::InstallSeams(std::move(seams));

  // 1. Remote: lines -> listing -> sorted file list, beside the parsers alone.
  {
    const std::vector<std::string> lines = FileLines(100000);
    // Set before ListCurrentFolder lists, since ftp_list reads these lines; they stay alive until
    // this block ends.
    engine.lines = &lines;
    MakeHost(doc);
    // Best of five of each, interleaved, so both meet the same machine.
    double parse = 1e9, full = 1e9, listed = 1e9;
    // Static, so this tree lives for the whole program and ParseOnly reuses its listing each round
    // after clearing it.
    static trelvo::Tree parsed;
    // Each figure starts at 1e9, so the first round replaces it and std::min then keeps the
    // fastest of the five.
    for (int round = 0; round < 5; ++round) {
      parse = std::min(parse, ParseOnly(parsed, lines));
      // The rows are cleared so that every round fills the file list from empty, as the first
      // round did.
      doc.list(0).rows().clear();
      // One start serves both figures: listed stops after the listing and full after Refill, so
      // full - listed below is the file list's own share.
      const auto start = Clock::now();
      trelvo::ListCurrentFolder();
      listed = std::min(listed, Seconds(start));
      doc.list(0).Refill();
      full = std::min(full, Seconds(start));
    }
    // Example: parsers at 0.200 s and full at 0.350 s print ratio 1.75, within the goal of 2.
    std::printf(
        "remote 100000 files: parsers alone %.3f s, lines to sorted file list %.3f s, "
        "ratio %.2f (goal <= 2)\n",
        parse, full, full / parse);
    std::printf("  of which the listing %.3f s, the file list %.3f s\n", listed, full - listed);
    if (doc.list(0).rows().count() != 100000)
      std::printf("  rows: %d\n", doc.list(0).rows().count());
  }

  // 2. Local: a folder of 100,000 files read into the file list.
  {
    const std::filesystem::path big = scratch / "drive" / "big";
    std::filesystem::create_directories(big);
    std::mt19937 random(3);
    // Seed 3 keeps these names apart from the other parts. Each file is made empty by opening and
    // closing it, and a failed open is passed over, which leaves fewer rows.
    for (int i = 0; i < 100000; ++i) {
      FILE* f = std::fopen((big / (RandomName(random) + ".dat")).c_str(), "w");
      if (f) std::fclose(f);
    }
    trelvo::Tree& t = App().trees[0];
    // Section 0 of tree 0 is made current and pointed at the big folder with a trailing slash, for
    // the file list to read on Refill.
    t.current = 0;
    t.sections[0].currentFolder = big.string() + "/";
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {  // the first warms the system's caches
      doc.list(0).rows().clear();
      const auto start = Clock::now();
      doc.list(0).Refill();
      best = std::min(best, Seconds(start));
    }
    std::printf("local 100000 files into the file list: %.3f s (goal < 1 s), rows %d\n", best,
                doc.list(0).rows().count());
  }

  // 3. A host unfolding with n subfolders under it.
  double times[2] = {};
  const int sizes[2] = {2000, 20000};
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::string> lines = FolderLines(sizes[i]);
    engine.lines = &lines;
    times[i] = 1e9;
    // Each round starts from scratch: InitialUpdate rebuilds the document, MakeHost adds the host,
    // and a folded host item goes in at index 1 for SelectItem to unfold.
    for (int round = 0; round < 5; ++round) {
      doc.InitialUpdate({{(scratch / "drive").string() + "/", {}}});
      MakeHost(doc);
      trelvo::TreePane& tree = doc.tree(0);
      tree.items().insert(1, {"host", trelvo::kImgHostFolded, {}});
      const auto start = Clock::now();
      tree.SelectItem(1);  // unfold: list and insert the subfolders
      times[i] = std::min(times[i], Seconds(start));
      // The tree should then hold the n subfolders plus three more items (2003 for 2000 lines);
      // any other count is printed.
      if (tree.items().count() != sizes[i] + 3) std::printf("  lines: %d\n", tree.items().count());
    }
    std::printf("tree: %d subfolders under one host: %.4f s\n", sizes[i], times[i]);
  }
  // The second size has ten times the folders. n log n predicts 10 × ln 20000 / ln 2000 = 10 ×
  // 9.90 / 7.60 ≈ 13, and n squared predicts 100.
  std::printf("tree: ratio 20000 / 2000 = %.1f (n log n gives about 13, n^2 about 100)\n",
              times[1] / times[0]);

  // The seams are taken out before the scratch folder is deleted. remove_all takes an error_code,
  // so a folder that cannot be deleted does not throw and main still returns 0.
  trelvo::InstallSeams({});
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
