// What the status bar costs a transfer: one file moved through the download
// loop (the data callbacks, the accounting, the pumped event loop, writing
// the local file) from an engine that hands over blocks from memory, once
// with the window's gauge status bar drawing the progress and once with no
// status bar, and the ratio of the two. Blocks of the engine's size (1 MiB)
// and small ones (16 KiB), where a display drawn at every block would cost
// the most. Uses the offscreen platform unless told another, and writes
// into /dev/shm when it can, so the disk does not hide the difference.
//   progress_bench [MIB]      (the file's size, default 1024)
#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "profile/app_settings.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "engine_interface/ftp_engine.h"
#include "transfer/transfer_loops.h"
#include "transfer/transfer_state.h"
#include "ui/gauge_status_bar.h"
#include "ui/qt_transfer_prompts.h"

namespace {

using namespace trelvo;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;

// Gets hand `blocks` blocks of `blockSize` bytes to the sink; all else succeeds.
class MemoryEngine : public FtpEngine {
 public:
  std::vector<char> block;
  std::uint64_t blocks = 0;
  FtpHandle ftp_open(WindowHandle, const char*, int) override { return 1; }
  FtpHandle ftp_open_firewall(WindowHandle, int, int, int, FirewallRequest*) override { return 1; }
  int ftp_login(FtpHandle, const char*, const char*) override { return 0; }
  int ftp_account(FtpHandle, const char*) override { return 0; }
  int ftp_set_passive(FtpHandle, int, int) override { return 0; }
  int ftp_quote(FtpHandle, const char*, char* reply, int) override {
    reply[0] = '\0';
    return 0;
  }
  int ftp_pwd(FtpHandle, char* reply, int size) override {
    std::snprintf(reply, static_cast<std::size_t>(size), "257 \"/\" is cwd.");
    return 0;
  }
  int ftp_chdir(FtpHandle, const char*) override { return 0; }
  int ftp_cdup(FtpHandle) override { return 0; }
  int ftp_list(FtpHandle, const char*, int, FtpLineCallback, void*) override { return 0; }
  int ftp_set_type(FtpHandle, int) override { return 0; }
  int ftp_get(FtpHandle, const char*, FtpSinkCallback sink, void* context) override {
    for (std::uint64_t i = 0; i < blocks; ++i)
      if (sink(context, block.data(), static_cast<int>(block.size())) <= 0) return 426;
    sink(context, block.data(), 0);
    return 0;
  }
  int ftp_put(FtpHandle, int, const char*, FtpSourceCallback, void*) override { return 0; }
  int ftp_transfer_between(FtpHandle, FtpHandle, int, const char*, const char*) override {
    return 0;
  }
  int ftp_rename(FtpHandle, const char*, const char*) override { return 0; }
  int ftp_delete(FtpHandle, const char*) override { return 0; }
  int ftp_rmdir(FtpHandle, const char*) override { return 0; }
  int ftp_mkdir(FtpHandle, const char*) override { return 0; }
  int ftp_capture(FtpHandle, int, const char*, int) override { return 0; }
  int ftp_set_trace(FtpHandle, FtpTraceCallback, void*) override { return 0; }
  int ftp_set_event_callback(FtpHandle, FtpEventCallback, void*) override { return 0; }
  int ftp_abort(FtpHandle) override { return 0; }
  int ftp_close(FtpHandle) override { return 0; }
};

// The program's pump: the Qt events between blocks; no message boxes.
class PumpingPrompts : public Prompts {
 public:
  Answer messageBox(std::string_view text, std::string_view, Icon, Buttons) override {
    std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    return Answer::Cancel;
  }
  void setStatusText(std::string_view) override {}
  void updateAllViews(int) override {}
  void pumpMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

// Seconds to download one file of `blocks` x `blockSize` bytes into `folder`.
double Download(MemoryEngine& engine, const std::string& folder, std::size_t blockSize,
                std::uint64_t blocks) {
  engine.block.assign(blockSize, 'x');
  engine.blocks = blocks;
  ResetTransferState();
  App().abortRequested = 0;
  Tree& upper = App().trees[0];
  Tree& lower = App().trees[1];
  upper.sections[0].currentFolder = folder;
  lower.sections[0].currentFolder = folder;
  TransferJob job;
  job.sourceSection = 1;
  job.targetTree = 1;
  job.lastSectionFirstItem = 1000;
  job.items = {0};
  job.names = {"big.bin"};
  job.sizes = {blockSize * blocks};
  const auto t0 = Clock::now();
  const bool ok = DownloadSelection(job);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::error_code ec;
  std::filesystem::remove(folder + "big.bin", ec);
  if (!ok) std::fprintf(stderr, "the download failed\n");
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  QTemporaryDir dir(std::filesystem::is_directory("/dev/shm") ? "/dev/shm/trelvo-bench-XXXXXX"
                                                              : QString());
  if (!dir.isValid() || mib == 0) {
    std::fprintf(stderr, "usage: %s [MIB]  (and a writable temporary folder)\n", argv[0]);
    return 2;
  }
  const std::string folder = dir.path().toStdString() + "/";

  ResetAppState(1);
  ResetSettings();
  Settings().confirmCopy = false;
  Settings().confirmOverwrite = false;
  App().transferType = kTypeBinary;
  Tree& upper = App().trees[0];
  upper.sections[2] = upper.sections[1];
  TreeSection& host = upper.sections[1];
  host = TreeSection{};
  host.displayName = "memory";
  host.currentFolder = "/";
  host.connected = 1;
  host.sessionHandle = 1;
  host.hostType = 1;
  upper.count = 3;

  QMainWindow window;
  auto* bar = new ui::GaugeStatusBar;
  window.setStatusBar(bar);
  window.resize(1024, 120);
  window.show();
  QApplication::processEvents();

  MemoryEngine engine;
  PumpingPrompts prompts;
  ui::QtTransferPrompts shown;
  shown.setStatusBar(bar);
  ui::QtTransferPrompts unshown;  // no status bar: nothing is drawn
  auto install = [&](TransferPrompts* status) {
    ProgramSeams seams;
    seams.engine = &engine;
    seams.prompts = &prompts;
    seams.transferDialogs = status;
    InstallSeams(std::move(seams));
  };

  std::printf("one file of %llu MiB through the download loop, median of %d runs\n",
              static_cast<unsigned long long>(mib), kRuns);
  for (const std::size_t blockSize : {std::size_t{1} << 20, std::size_t{16} << 10}) {
    const std::uint64_t blocks = (mib << 20) / blockSize;
    std::vector<double> with, without;
    // Each goes first in turn, so neither gains from running second.
    for (int run = 0; run < kRuns; ++run) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool drawn = (run + turn) % 2 == 1;
        install(drawn ? static_cast<TransferPrompts*>(&shown) : &unshown);
        (drawn ? with : without).push_back(Download(engine, folder, blockSize, blocks));
      }
    }
    const double a = Median(without), b = Median(with);
    const double megabytes = static_cast<double>(mib << 20) / 1e6;
    std::printf(
        "  blocks of %4zu KiB: no status bar %7.3f s (%6.0f MB/s), status bar %7.3f s "
        "(%6.0f MB/s): %.3f x the time\n",
        blockSize >> 10, a, megabytes / a, b, megabytes / b, b / a);
  }
  InstallSeams({});
  return 0;
}
