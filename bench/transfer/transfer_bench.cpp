// Moves one file through the transfer loops (the per-file operation, the
// data callbacks, the progress accounting and its status texts) and prints
// the bytes and seconds, for run.sh to set beside the engine alone and curl:
//   transfer_bench get HOST PORT REMOTE LOCAL-FOLDER SIZE
//   transfer_bench put HOST PORT REMOTE LOCAL-FOLDER SIZE
//   transfer_bench copy SOURCE-FOLDER NAME TARGET-FOLDER SIZE
// get writes LOCAL-FOLDER/REMOTE; put stores LOCAL-FOLDER/<last part of
// REMOTE> as REMOTE; copy is the local copy loop. Binary type, anonymous
// login, no questions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "profile/app_settings.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "engine/vossik_engine.h"
#include "transfer/progress.h"
#include "transfer/transfer_loops.h"
#include "transfer/transfer_prompts.h"
#include "transfer/transfer_state.h"

namespace {

using namespace trelvo;

// A window system that shows nothing: the loops still build every text.
class QuietPrompts : public Prompts {
 public:
  Answer messageBox(std::string_view text, std::string_view, Icon, Buttons) override {
    std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    return Answer::Cancel;
  }
  void setStatusText(std::string_view) override {}
  void updateAllViews(int) override {}
  void pumpMessages() override {}
};

class QuietStatus : public TransferPrompts {
 public:
  int lastPercent = 0;
  ConfirmAnswer confirmDialog(std::string_view) override { return ConfirmAnswer::Yes; }
  OverwriteAnswer overwriteDialog(std::string_view, bool) override { return OverwriteAnswer::Yes; }
  std::optional<std::string> nameConversionDialog(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> renameDialog(std::string_view) override { return std::nullopt; }
  std::optional<std::string> mkdirDialog(std::string_view) override { return std::nullopt; }
  std::optional<int> getDialog(const ChoiceDialogData&) override { return std::nullopt; }
  std::optional<int> putDialog(const ChoiceDialogData&) override { return std::nullopt; }
  void setPaneText(int, std::string_view) override {}
  void setGaugePercent(int percent) override { lastPercent = percent; }
  void repaintStatusNow() override {}
  void setProgressText(std::string_view) override {}
};

std::string Folder(std::string f) {
  if (f.empty() || f.back() != '/') f += '/';
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: %s get|put HOST PORT REMOTE LOCAL-FOLDER SIZE\n"
                 "       %s copy SOURCE-FOLDER NAME TARGET-FOLDER SIZE\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  ResetAppState(1);
  ResetSettings();
  ResetTransferState();
  Settings().confirmCopy = false;
  Settings().confirmOverwrite = false;
  App().transferType = kTypeBinary;
  QuietPrompts prompts;
  QuietStatus status;
  VossikEngine engine;
  ProgramSeams seams;
  seams.engine = &engine;
  seams.prompts = &prompts;
  seams.transferDialogs = &status;
  InstallSeams(std::move(seams));

  Tree& upper = App().trees[0];
  Tree& lower = App().trees[1];
  TransferJob job;
  job.lastSectionFirstItem = 1000;
  job.items = {0};
  bool ok = false;
  std::chrono::steady_clock::time_point start;
  if (mode == "copy") {
    upper.sections[0].currentFolder = Folder(argv[2]);
    lower.sections[0].currentFolder = Folder(argv[4]);
    job.targetTree = 1;
    job.names = {argv[3]};
    job.sizes = {std::strtoull(argv[5], nullptr, 10)};
    job.sourceLastSelection = -1;
    start = std::chrono::steady_clock::now();
    ok = CopyLocalSelection(job);
  } else {
    if (argc != 7) return 2;
    const FtpHandle h = engine.ftp_open(0, argv[2], std::atoi(argv[3]));
    if (!IsValidHandle(h) || engine.ftp_login(h, "anonymous", "") != 0) {
      std::fprintf(stderr, "cannot log in to %s:%s\n", argv[2], argv[3]);
      return 1;
    }
    // The host is the upper tree's section 1, the local folder section 0 of both.
    upper.sections[0].currentFolder = Folder(argv[5]);
    lower.sections[0].currentFolder = Folder(argv[5]);
    upper.sections[2] = upper.sections[1];
    TreeSection& host = upper.sections[1];
    host = TreeSection{};
    host.displayName = argv[2];
    host.currentFolder = "/";
    host.connected = 1;
    host.sessionHandle = h;
    host.hostType = 1;
    upper.count = 3;
    job.sizes = {std::strtoull(argv[6], nullptr, 10)};
    if (mode == "get") {
      job.sourceSection = 1;
      job.targetTree = 1;
      job.names = {argv[4]};
      start = std::chrono::steady_clock::now();
      ok = DownloadSelection(job);
    } else {
      const std::string remote = argv[4];
      job.sourceTree = 1;
      job.targetTree = 0;
      job.targetSection = 1;
      job.targetIsList = false;
      // The local file has the remote name's last part; PutOneFile sends
      // that name into the server's current folder.
      const std::size_t slash = remote.rfind('/');
      if (slash != std::string::npos && engine.ftp_chdir(h, remote.substr(0, slash).c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", remote.substr(0, slash).c_str());
        return 1;
      }
      job.names = {remote.substr(slash == std::string::npos ? 0 : slash + 1)};
      start = std::chrono::steady_clock::now();
      ok = UploadSelection(job);
    }
    engine.ftp_close(h);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const TransferProgress& p = Transfers().progress;
  if (!ok || p.filesTransferred != 1) {
    std::fprintf(stderr, "%s failed\n", mode.c_str());
    return 1;
  }
  std::printf("%llu %.6f %d\n", static_cast<unsigned long long>(p.bytesDone), seconds,
              status.lastPercent);
  InstallSeams({});
  return 0;
}
