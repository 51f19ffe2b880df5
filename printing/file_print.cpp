/*
 * Prints the selected files of one file list as plain text, each file in a print job of its own.
 * PrintSelectedFiles picks the list, asks for confirmation and starts each job through
 * Seams().printJobs. It then feeds the bytes into PrintTextBlock, either from a local file read in
 * blocks (PrintLocalFile) or from the engine's ftp_get through RemotePrintSink.
 * App().abortRequested is polled before each block and copied into the job's abortRequested, so an
 * Abort discards the job's document. A remote session is switched to binary for the whole run and
 * back to ASCII afterwards while still connected.
 */
#include "printing/file_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "profile/app_settings.h"
#include "model/host_types.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "transfer/file_transfer.h"
#include "transfer/file_view.h"
#include "transfer/local_files.h"
#include "transfer/transfer_prompts.h"
#include "transfer/transfer_texts.h"
#include "transfer/vms_paths.h"

namespace trelvo {

namespace {

// Runs pending events so an Abort press can land; does nothing when no prompts seam is set.
void Pump() {
  if (Seams().prompts) Seams().prompts->pumpMessages();
}

}  // namespace

bool PrintLocalFile(PrintJob& job, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "trelvo: opening %s: %s\n", path.c_str(), std::strerror(errno));
    Message(std::string(texts::kUnableToOpen) + path, Icon::Stop);
    return false;
  }
  char block[kPrintBlockSize];
  bool readFailed = false;
  for (;;) {
    Pump();
    // Refreshed before every block, so an Abort pressed during the pump stops the loop before more
    // bytes are laid out.
    job.abortRequested = App().abortRequested != 0;
    if (job.abortRequested) break;
    const long n = ReadSome(fd, block, sizeof block);
    if (n < 0) {
      std::fprintf(stderr, "trelvo: reading %s: %s\n", path.c_str(), std::strerror(errno));
      readFailed = true;
    }
    // Zero is end of file and a negative count is a logged read error; both leave the loop, so the
    // descriptor is always closed below.
    if (n <= 0) break;
    PrintTextBlock(job, std::string_view(block, static_cast<std::size_t>(n)));
  }
  if (::close(fd) != 0)
    std::fprintf(stderr, "trelvo: closing %s: %s\n", path.c_str(), std::strerror(errno));
  if (readFailed) {
    // Part of a file is not printed as if it were all of it.
    job.abortRequested = true;
    Message(path + std::string(texts::kUnableToPrint), Icon::Stop);
    return false;
  }
  // An aborted job still returns true but its pending line is not drawn.
  if (!job.abortRequested) FlushPrintLine(job);
  return true;
}

// Returns the count of bytes taken, or 0 on abort or on the final call.
int RemotePrintSink(void* context, char* buffer, int length) {
  Pump();
  auto& job = *static_cast<PrintJob*>(context);
  job.abortRequested = App().abortRequested != 0;
  if (job.abortRequested) return 0;
  // A length of 0 or less is the end of the file, so the pending last line is printed.
  if (length <= 0) {
    FlushPrintLine(job);
    return 0;
  }
  PrintTextBlock(job, std::string_view(buffer, static_cast<std::size_t>(length)));
  return length;
}

void PrintSelectedFiles(CMainDoc& doc) {
  AppState& app = App();
  app.abortRequested = 0;
  const std::vector<SelectedFile> upper = SelectedFiles(doc.list(0).rows());
  const std::vector<SelectedFile> lower = SelectedFiles(doc.list(1).rows());
  if (upper.empty() && lower.empty()) {
    Message(std::string(texts::kNoFilesSelected), Icon::None);
    return;
  }
  // The upper list wins when both lists have a selection; the lower one is used only when the
  // upper is empty.
  const int tree = upper.empty() ? 1 : 0;
  const std::vector<SelectedFile>& files = upper.empty() ? lower : upper;
  const Tree& t = app.trees[static_cast<std::size_t>(tree)];
  const TreeSection& sec = t.sections[static_cast<std::size_t>(t.current)];
  // Sections at index ndrives or above are treated as remote sessions.
  const bool remote = t.current >= app.ndrives;
  // Copies: the section may be taken out of its tree on the way.
  const std::string folder = sec.currentFolder.str();
  const std::string host = sec.displayName.str();
  const FtpHandle h = sec.sessionHandle;
  const bool vms = IsVmsHostType(sec.hostType);
  if (remote && !sec.connected) {
    Message(std::string(texts::kConnectionClosed), Icon::Stop, Buttons::Ok, host);
    return;
  }
  // The job's document name comes from the active tree's current section, which need not be the
  // tree whose files are printed.
  const Tree& active = app.trees[static_cast<std::size_t>(app.activeTree & 1)];
  const std::string docName =
      active.sections[static_cast<std::size_t>(active.current)].displayName.str();
  FtpEngine* engine = Seams().engine;
  // ASCII would change the file's line ends on the way: the bytes come
  // as they are and the layout reads the line ends itself.
  const bool switchType = remote && app.transferType == kTypeAscii;
  bool lost = false;
  if (switchType) {
    const int r = engine->ftp_set_type(h, kTypeBinary);
    if (IsConnectionLost(r)) {
      LoseConnection(h, std::string(texts::kConnectionClosed), host, Icon::Stop);
      lost = true;
    }
  }

  bool yesToAll = false;
  // A lost connection or an abort ends the run; a No answer skips only that file.
  for (std::size_t i = 0; i < files.size() && !lost && !app.abortRequested; ++i) {
    const std::string& name = files[i].name;
    const std::string header = remote ? name : folder + name;
    if (Settings().confirmPrint && !yesToAll) {
      const ConfirmAnswer answer =
          Seams().transferDialogs->confirmDialog(header + std::string(texts::kOkToPrint) + "?");
      if (answer == ConfirmAnswer::No) continue;
      if (answer == ConfirmAnswer::Cancel) {
        app.abortRequested = 1;
        break;
      }
      if (answer == ConfirmAnswer::YesToAll) yesToAll = true;
    }
    PrintJobs* jobs = Seams().printJobs;
    // Without a print-jobs seam this counts as -1. A result of 0 means the dialog was cancelled
    // and stops quietly; -1 shows a message and stops.
    const int started = jobs ? jobs->StartPrintJob(docName, header) : -1;
    if (started == 0) break;
    if (started < 0) {
      Message(header + std::string(texts::kUnableToPrint), Icon::Stop);
      break;
    }
    PrintJob& job = jobs->layout();
    // Busy while the file goes out: the commands are greyed and Abort is
    // offered.
    doc.SetBusy(true);
    if (remote) {
      // Only VMS hosts get the current-directory prefix; other hosts are sent the bare name.
      const std::string path = vms ? VmsCurrentDirPrefix(folder) + name : name;
      const int r = engine->ftp_get(h, path.c_str(), RemotePrintSink, &job);
      if (IsConnectionLost(r)) {
        lost = true;
      } else if (r != 0 && !app.abortRequested) {
        // Whatever came of a failed fetch is not printed.
        job.abortRequested = true;
        Message(header + std::string(texts::kUnableToPrint), Icon::Stop);
      }
    } else {
      // For local files the header is folder plus name, which is the path that gets opened.
      PrintLocalFile(job, header);
    }
    // With the flag set, EndPrintJob throws the document away instead of ending it.
    if (app.abortRequested || lost) job.abortRequested = true;
    jobs->EndPrintJob();
    doc.SetBusy(false);
    // The connection is given up only after the job is ended and the busy state is cleared.
    if (lost) LoseConnection(h, std::string(texts::kConnectionClosed), host, Icon::Stop);
  }

  if (switchType && StillConnected(h)) {
    const int r = engine->ftp_set_type(h, kTypeAscii);
    if (IsConnectionLost(r))
      LoseConnection(h, std::string(texts::kConnectionClosed), host, Icon::Stop);
  }
  // The update hint is 2 or 8, chosen by which tree is active.
  doc.UpdateAllViews(nullptr, app.activeTree == 0 ? 2 : 8);
}

}  // namespace trelvo
