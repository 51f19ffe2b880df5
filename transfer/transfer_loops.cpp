/*
 * Runs a selection's transfers between tree sections: download, upload, server to server and local
 * copy. Each entry point refuses bad drops first. It then either hands a selection of several
 * files to the transfer queue through QueueSelection, or runs its own loop. That loop sets up the
 * shared TransferProgress in StartLoop, opens each file with StartFile and asks the copy
 * confirmation. It then moves the file and updates the gauge, the selection and the target list.
 * App().abortRequested is the shared stop flag: dialogs, free-space checks and failed folder
 * restores set it, and the loops test it after each step.
 */
#include "transfer/transfer_loops.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "listing/listing_store.h"
#include "model/program_state.h"
#include "model/seams.h"
#include "profile/app_settings.h"
#include "session/folder_navigation.h"
#include "transfer/file_transfer.h"
#include "transfer/local_files.h"
#include "transfer/progress.h"
#include "transfer/selection_queue.h"
#include "transfer/transfer_dialogs.h"
#include "transfer/transfer_texts.h"
#include "transfer/vms_paths.h"

namespace trelvo {

namespace {

TreeSection& Sec(int tree, int section) { return App().trees[tree].sections[section]; }

bool Aborted() { return App().abortRequested != 0; }

// The total counts every listed size, including files later skipped. Skips add their size to
// bytesDone, so the gauge can still reach the total.
void StartLoop(const TransferJob& job) {
  ResetTransferState();
  TransferProgress& p = Transfers().progress;
  p.fileCount = static_cast<std::uint32_t>(job.names.size());
  for (std::uint64_t size : job.sizes) p.totalBytes += size;
}

// The top of every iteration; false when the loop is to stop.
bool StartFile() {
  // Pumping messages first lets an Abort click reach abortRequested before the next file starts.
  if (Seams().prompts) Seams().prompts->pumpMessages();
  if (Aborted()) return false;
  TransferProgress& p = Transfers().progress;
  // fileNumber advances for every file begun, even one later skipped. The current-file fields are
  // cleared so the progress line does not show the previous file.
  p.fileNumber += 1;
  p.currentSize = 0;
  p.currentDone = 0;
  p.currentName.clear();
  return true;
}

enum class Confirmed { Go, Skip, Stop };
// The copy confirmation: "&No" counts the file as done, "&Cancel" aborts.
Confirmed ConfirmCopy(const std::string& text, std::uint64_t size, bool& confirmAll) {
  // With the confirmCopy setting off, or after Yes to All, no dialog is shown.
  if (!Settings().confirmCopy || confirmAll) return Confirmed::Go;
  switch (Seams().transferDialogs->confirmDialog(text)) {
    case ConfirmAnswer::Yes:
      return Confirmed::Go;
    case ConfirmAnswer::YesToAll:
      confirmAll = true;
      return Confirmed::Go;
    case ConfirmAnswer::No:
      // A declined file's size is added to bytesDone so the overall percentage still ends at the
      // total. QueueSelection passes 0 because it keeps no gauge.
      Transfers().progress.bytesDone += size;
      return Confirmed::Skip;
    case ConfirmAnswer::Cancel:
      break;
  }
  // Cancel, and any answer not listed above, sets the shared abort flag, which the calling loop
  // tests next.
  App().abortRequested = 1;
  return Confirmed::Stop;
}

// The free-space check before a download or local copy.
void CheckFreeSpace(const std::string& folder, std::uint64_t size) {
  // An unknown free size (empty optional) lets the copy go ahead; only a known shortfall aborts.
  const auto free = FreeBytes(folder);
  if (free && !EnoughFreeSpace(*free, size)) {
    Message(std::string(texts::kNotEnoughDiskSpace), Icon::Stop);
    App().abortRequested = 1;
  }
}

bool RefusedDrop(const TransferJob& job) {
  return job.treeDrop && job.dropLine >= job.lastSectionFirstItem;
}

bool RefuseDrop() {
  Message(std::string(texts::kBadDropLocation), Icon::Stop);
  return false;
}

void Deselect(const TransferJob& job, std::size_t i) {
  // An index beyond job.items is ignored, so deselection never reads past the items.
  if (TransferPanes* panes = Seams().transferPanes; panes && i < job.items.size())
    panes->deselectItem(job.sourceTree, job.items[i]);
}

// "Unable to transfer file:  " (or the full-disk text) with OK / Cancel;
// true when the user goes on.
bool AskGoOn(std::string_view lead, const std::string& name, std::string_view caption) {
  return Message(std::string(lead) + name, Icon::Information, Buttons::OkCancel, caption) ==
         Answer::Ok;
}

std::string_view PutFailureText() {
  const int r = Transfers().lastStoreResult;
  // 452 and 552 are the FTP replies for exceeded storage, so they get the full-disk text; every
  // other result gets the general one.
  return r == 452 || r == 552 ? texts::kServerDiskFull : texts::kUnableToTransfer;
}

// More than one file, and a transfer queue able to take them.
bool GoesToQueue(const TransferJob& job) {
  const TransferPanes* panes = Seams().transferPanes;
  // A single file always goes through a loop; for more, queuesFiles decides.
  return job.names.size() > 1 && panes && panes->queuesFiles(job);
}

// A section's folder as one end of a copy.
FolderEnd EndOf(int tree, int section, std::string folder) {
  // Section indexes below ndrives are local drives; the others are server sessions, whose host
  // type and separator set the path rules.
  if (section < App().ndrives) return FolderEnd::Local(std::move(folder));
  const TreeSection& s = Sec(tree, section);
  return FolderEnd::Remote(std::move(folder), s.hostType, s.separator);
}

// The selection into the folder `target` through the transfer queue. The
// copy confirmation and a download's Name Conversion are asked first, as
// the loops ask them, and a local target must hold the whole selection;
// the queue's "file exists" rule stands for the overwrite question. The
// queued files are deselected. false when nothing was queued.
bool QueueSelection(const TransferJob& job, const std::string& target,
                    const std::function<std::string(const std::string&)>& confirmText) {
  const TreeSection& src = Sec(job.sourceTree, job.sourceSection);
  const FolderEnd source = EndOf(job.sourceTree, job.sourceSection, src.currentFolder.str());
  const FolderEnd to = EndOf(job.targetTree, job.targetSection, target);
  const bool vms = source.remote && IsVmsHostType(source.hostType);
  std::vector<ChosenFile> files;
  std::vector<std::size_t> chosen;
  std::uint64_t bytes = 0;
  bool confirmAll = false;
  for (std::size_t i = 0; i < job.names.size(); ++i) {
    const std::string& name = job.names[i];
    // Confirmation order and Yes to All match the loops, but no size is counted since nothing is
    // transferred here.
    const Confirmed c = ConfirmCopy(confirmText(name), 0, confirmAll);
    if (c == Confirmed::Stop) return false;
    if (c == Confirmed::Skip) continue;
    // A VMS source name goes through CutVmsVersion for its target name; the listed name, with its
    // version, stays the source name.
    std::string targetName = vms ? CutVmsVersion(name) : name;
    // Only a download into a local folder asks for a local name. A cancelled dialog drops just
    // that file, and the loop goes on.
    if (source.remote && !to.remote && !IsPlainLocalName(targetName)) {
      const auto typed = AskLocalName(*Seams().transferDialogs, name, targetName);
      if (!typed) continue;
      targetName = *typed;
    }
    // chosen keeps the job index of each planned file, because files may be dropped above and the
    // two lists then differ in position.
    files.push_back({name, std::move(targetName), job.sizes[i]});
    chosen.push_back(i);
    bytes += job.sizes[i];
  }
  if (files.empty()) return false;
  if (!to.remote) {
    // The free-space check covers the sum of all chosen sizes at once. A shortfall sets abort, and
    // nothing is queued.
    CheckFreeSpace(to.folder, bytes);
    if (Aborted()) return false;
  }
  Seams().transferPanes->queueFiles(job, PlanSelectedFiles(source, to, files));
  for (std::size_t i : chosen) Deselect(job, i);
  return true;
}

}  // namespace

// Keeps the target listing's four parallel vectors in name order. A linear scan finds the first
// name not less than `name`. An equal name has its size, date and attributes refreshed in place;
// otherwise a row is inserted at that position in all four vectors, so they keep one length.
// Example: names {"a", "c"} with "b" gives at = 1 and {"a", "b", "c"}.
void InsertIntoTargetList(const TransferJob& job, std::string_view name) {
  AppState& app = App();
  TreeListing& list = app.trees[job.targetTree].listing;
  const TreeSection& target = Sec(job.targetTree, job.targetSection);
  std::size_t at = 0;
  while (at < list.fileNames.size() && list.fileNames[at] < name) ++at;
  const bool same = at < list.fileNames.size() && list.fileNames[at] == name;
  const std::string remote(name);
  app.abortRequested = 0;
  // The row's size, date and attributes come from a server lookup of that one name under the
  // target tree's path.
  const EntryLookup lookup = LookUpEntry(target.sessionHandle, target.hostType, remote.c_str(),
                                         nullptr, app.trees[job.targetTree].path.str());
  const CapturedEntry& e = lookup.entry;
  if (same) {
    list.fileSizes[at] = std::to_string(e.size);
    list.fileDates[at] = e.date;
    list.fileAttributes[at] = e.attributes;
  } else {
    const auto pos = static_cast<std::ptrdiff_t>(at);
    list.fileNames.insert(list.fileNames.begin() + pos, remote);
    list.fileSizes.insert(list.fileSizes.begin() + pos, std::to_string(e.size));
    list.fileDates.insert(list.fileDates.begin() + pos, e.date);
    list.fileAttributes.insert(list.fileAttributes.begin() + pos, e.attributes);
  }
  // The list is redrawn only after all four vectors have changed.
  if (TransferPanes* panes = Seams().transferPanes) panes->redrawFileList(job.targetTree);
}

bool DownloadSelection(const TransferJob& job) {
  if (RefusedDrop(job)) return RefuseDrop();
  const TreeSection& src = Sec(job.sourceTree, job.sourceSection);
  const FtpHandle h = src.sessionHandle;
  const std::string host = src.displayName.str();
  const std::string sourceFolder = src.currentFolder.str();
  if (GoesToQueue(job)) {
    const std::string folder = ResolveLocalTarget(job);
    return QueueSelection(job, folder, [&](const std::string& name) {
      return texts::DownloadConfirmText(name, sourceFolder, host, folder);
    });
  }
  StartLoop(job);
  bool yesToAll = false;
  bool confirmAll = false;
  bool ok = false;
  for (std::size_t i = 0; i < job.names.size(); ++i) {
    if (!StartFile()) break;
    const std::string& name = job.names[i];
    // The target folder is resolved again for each file, as it is on every pass of the local copy
    // loop.
    const std::string folder = ResolveLocalTarget(job);
    const Confirmed c = ConfirmCopy(texts::DownloadConfirmText(name, sourceFolder, host, folder),
                                    job.sizes[i], confirmAll);
    if (c == Confirmed::Skip) continue;
    if (c == Confirmed::Stop) break;
    Transfers().progress.currentSize = job.sizes[i];
    // When this check sets abort, GetOneFile is not called and the loop ends at the final abort
    // test.
    CheckFreeSpace(folder, job.sizes[i]);
    if (!Aborted()) ok = GetOneFile(job, name, yesToAll);
    // A lost session ends the loop without asking whether to go on.
    if (!StillConnected(h)) break;
    bool goOn = true;
    if (!ok && !Aborted()) {
      const std::string& why = Transfers().failureReason;
      // The failure reason, when there is one, follows the name after ": "; OK goes on to the next
      // file and Cancel ends the loop without setting abort.
      goOn = AskGoOn(texts::kUnableToTransfer, why.empty() ? name : name + ": " + why, host);
    }
    // A file the per-file step marks as skipped is neither deselected nor shown as done.
    if (ok && !Aborted() && !Transfers().skipped) {
      Deselect(job, i);
      ShowTransferProgress(name);
    }
    if (Aborted() || !goOn) break;
  }
  // The result is that of the last file attempted, not of the whole selection.
  return ok;
}

namespace {

// The upload loop, in the target server's folder.
bool PutSelection(const TransferJob& job, const std::string& sourceFolder) {
  const TreeSection& target = Sec(job.targetTree, job.targetSection);
  const FtpHandle h = target.sessionHandle;
  const std::string host = target.displayName.str();
  StartLoop(job);
  bool yesToAll = false;
  bool confirmAll = false;
  bool ok = false;
  for (std::size_t i = 0; i < job.names.size(); ++i) {
    if (!StartFile()) break;
    std::string name = job.names[i];
    const Confirmed c =
        ConfirmCopy(texts::UploadConfirmText(name, sourceFolder, host, target.currentFolder.view()),
                    job.sizes[i], confirmAll);
    if (c == Confirmed::Skip) continue;
    if (c == Confirmed::Stop) break;
    Transfers().progress.currentSize = job.sizes[i];
    // Unlike downloads and local copies, uploads make no free-space check.
    ok = PutOneFile(job, name, yesToAll);
    if (!StillConnected(h)) break;
    if (!ok && !Aborted()) {
      // The text depends on the last store reply; OK moves on to the next file, Cancel ends the
      // loop.
      if (!AskGoOn(PutFailureText(), name, host)) break;
      continue;
    }
    if (ok && !Aborted()) {
      const bool skipped = Transfers().skipped;
      if (!skipped) {
        ShowTransferProgress(name);
        Deselect(job, i);
        // Only a target shown as a list gets the new row, under the name the upload used.
        if (job.targetIsList) InsertIntoTargetList(job, name);
      }
    }
    // Reached only after success or an abort, so this break fires only on an abort.
    if (!ok || Aborted()) break;
  }
  return ok;
}

}  // namespace

bool UploadSelection(const TransferJob& job) {
  AppState& app = App();
  Tree& targetTree = app.trees[job.targetTree];
  // The active tree and the target tree's current section point at the target for the whole
  // upload; every exit below goes through restore.
  const int savedActive = app.activeTree;
  const int savedCurrent = targetTree.current;
  app.activeTree = job.targetTree;
  targetTree.current = job.targetSection;
  TreeSection& target = Sec(job.targetTree, job.targetSection);
  const FtpHandle h = target.sessionHandle;
  const std::string host = target.displayName.str();
  const std::string saved = target.currentFolder.str();
  // A host taken out meanwhile has moved the tree's sections already.
  auto restore = [&] {
    app.activeTree = savedActive;
    if (StillConnected(h)) targetTree.current = savedCurrent;
  };

  if (job.treeDrop) {
    if (RefusedDrop(job)) {
      restore();
      return RefuseDrop();
    }
    // A tree drop first enters the dropped-on folder on the target session. On failure the tree
    // fields are put back and nothing is sent.
    if (EnterRemoteDropFolder(job) != 0) {
      restore();
      return false;
    }
    RefreshRemoteFolder(job.targetTree, job.targetSection);
  }

  const std::string sourceFolder = Sec(job.sourceTree, job.sourceSection).currentFolder.str();
  const bool ok = GoesToQueue(job)
                      ? QueueSelection(job, target.currentFolder.str(),
                                       [&](const std::string& name) {
                                         return texts::UploadConfirmText(
                                             name, sourceFolder, host, target.currentFolder.view());
                                       })
                      : PutSelection(job, sourceFolder);

  // After a tree drop the target session returns to the folder it was in. A lost connection goes
  // to LoseConnection. Any other failure is reported, with the access-denied text for 550, and the
  // folder is refreshed in both cases.
  if (job.treeDrop && StillConnected(h)) {
    const int result = Seams().engine->ftp_chdir(h, saved.c_str());
    if (IsConnectionLost(result)) {
      LoseConnection(h, std::string(texts::kConnectionClosed) + ":  " + host, kAppTitle,
                     Icon::Information);
    } else {
      if (result != 0) {
        std::string text = saved + std::string(texts::kUnableToChangeFolder);
        if (result == 550) text += texts::kAccessDenied;
        Message(text, Icon::Information, Buttons::Ok, host);
      }
      RefreshRemoteFolder(job.targetTree, job.targetSection);
    }
  }
  restore();
  return ok;
}

namespace {

// The two ends of a server-to-server copy, as they were when it began.
struct HostPair {
  FtpHandle source = 0;
  FtpHandle target = 0;
  std::string sourceHost;
  std::string targetHost;
};

// A drop that would copy a folder's files onto themselves, or below the
// last section.
bool RefusedHostDrop(const TransferJob& job, const std::string& sourceFolder,
                     const std::string& targetFolder) {
  const bool sameTree = job.sourceTree == job.targetTree;
  // Refused: a drop on the selection's own line in the same tree; a drop two lines above it while
  // both folders are the same; or a drop that RefusedDrop rejects.
  return (sameTree && job.dropLine == job.sourceLastSelection) ||
         (job.dropLine == job.sourceLastSelection - 2 && sourceFolder == targetFolder) ||
         RefusedDrop(job);
}

// The overwrite check of the upload, on the target server: the name the
// file goes under, or nothing when the user keeps the target's file.
std::optional<std::string> TargetNameFor(const TransferJob& job, const HostPair& hosts,
                                         const std::string& name, bool& yesToAll) {
  const TreeSection& target = Sec(job.targetTree, job.targetSection);
  const std::string path = App().trees[job.targetTree].path.str();
  std::string targetName = name;
  // Each round checks the current name on the target. Yes or Yes to All ends the loop, No keeps
  // the target's file, and Change name checks the new name in another round.
  while (Settings().confirmOverwrite && !yesToAll) {
    std::string probe = targetName;
    // Blanks become '?' in the lookup name, and the real name is passed as well. Example: "my
    // file" is looked up as "my?file". Only an entry whose name equals the target name counts as a
    // clash.
    std::replace(probe.begin(), probe.end(), ' ', '?');
    const bool blanks = probe != targetName;
    const EntryLookup lookup = LookUpEntry(hosts.target, target.hostType, probe.c_str(),
                                           blanks ? targetName.c_str() : nullptr, path);
    if (!lookup.found || lookup.entry.name != targetName) break;
    const OverwriteReply reply = AskOverwrite(
        *Seams().transferDialogs, texts::RemoteOverwriteText(targetName, lookup.entry.size,
                                                             lookup.entry.date, hosts.targetHost));
    if (reply.answer == OverwriteAnswer::No) return std::nullopt;
    if (reply.answer == OverwriteAnswer::YesToAll) yesToAll = true;
    if (reply.answer != OverwriteAnswer::ChangeName) break;
    targetName = reply.newName;
  }
  return targetName;
}

enum class CopyNext { kCheckFile, kNextFile, kStop };

// One file from server to server: directly, or, when the servers cannot do
// that and the user agrees, through the staging file on this machine. `ok`
// tells whether it arrived; kCheckFile when the target is to be checked and
// the file counted, kNextFile when it was passed by, kStop to end the copy.
CopyNext CopyOneFile(const TransferJob& job, const HostPair& hosts, const std::string& name,
                     const std::string& targetName, const std::function<int()>& restore, bool& ok) {
  AppState& app = App();
  TransferProgress& p = Transfers().progress;
  // Both sessions take the program's transfer type before the direct copy.
  Seams().engine->ftp_set_type(hosts.target, app.transferType);
  Seams().engine->ftp_set_type(hosts.source, app.transferType);
  // startTick is set just before the direct copy, so elapsedMs grows only by the time of a
  // successful one.
  p.startTick = NowMs();
  p.currentName = name;
  const int direct = Seams().engine->ftp_transfer_between(hosts.source, hosts.target, 0,
                                                          name.c_str(), targetName.c_str());
  // An abort during the direct copy restores the target folder and stops without counting the
  // file.
  if (Aborted()) {
    restore();
    return CopyNext::kStop;
  }
  // A lost connection gives up both sessions, each with its own host in the message.
  if (IsConnectionLost(direct)) {
    LoseConnection(hosts.source, std::string(texts::kConnectionClosed) + ":  " + hosts.sourceHost,
                   kAppTitle, Icon::Stop);
    LoseConnection(hosts.target, std::string(texts::kConnectionClosed) + ":  " + hosts.targetHost,
                   kAppTitle, Icon::Stop);
    return CopyNext::kStop;
  }
  if (direct == 0) {
    // The direct copy reports no blocks, so the whole size is counted at once.
    p.bytesDone += p.currentSize;
    p.elapsedMs += NowMs() - p.startTick;
    ok = true;
    return CopyNext::kCheckFile;
  }
  const Answer a = Message(std::string(texts::kIndirectQuestion) + name + "?", Icon::Question,
                           Buttons::YesNoCancel, hosts.sourceHost);
  if (a != Answer::Yes) {
    // For No or Cancel the target folder must be restored, or the copy stops. Cancel then aborts,
    // and No counts the file as done and moves on.
    if (restore() != 0) return CopyNext::kStop;
    if (a == Answer::Cancel) {
      app.abortRequested = 1;
      return CopyNext::kStop;
    }
    p.bytesDone += p.currentSize;
    return CopyNext::kNextFile;
  }
  StagingCopy staging;
  ok = FetchToStaging(job, name, staging);
  const bool sourceConnected = StillConnected(hosts.source);
  if (ok && sourceConnected) {
    // The size is taken back so the upload from staging counts the file once; the subtraction is
    // clamped at zero. Example: bytesDone 1200 and currentSize 500 give 700; bytesDone 300 gives
    // 0.
    p.bytesDone -= std::min(p.bytesDone, p.currentSize);
    p.currentDone = 0;
    ok = StoreFromStaging(job, targetName, staging);
  }
  // The staging file is dropped whether the fetch or the store succeeded or not.
  DropStaging(staging);
  // A source lost during the fetch ends the copy; the caller checks the target session itself.
  return sourceConnected ? CopyNext::kCheckFile : CopyNext::kStop;
}

// The selection from server to server through the transfer queue, into
// the folder a tree drop names (entered and left on the target's session
// to learn its path).
bool QueueHostCopy(const TransferJob& job, const HostPair& hosts, const std::string& sourceSaved,
                   const std::string& targetSaved) {
  AppState& app = App();
  Tree& targetTree = app.trees[job.targetTree];
  const int savedActive = app.activeTree;
  const int savedCurrent = targetTree.current;
  // Copying a section's files into that same section is refused and aborts.
  if (job.sourceTree == job.targetTree && job.sourceSection == job.targetSection) {
    Message(std::string(texts::kBadDropLocation), Icon::Stop);
    app.abortRequested = 1;
    return false;
  }
  app.activeTree = job.targetTree;
  targetTree.current = job.targetSection;
  if (job.treeDrop) {
    if (EnterRemoteDropFolder(job) != 0) {
      RestoreRemoteFolder(job, targetSaved, savedActive, savedCurrent);
      return false;
    }
    RefreshRemoteFolder(job.targetTree, job.targetSection);
  }
  const std::string folder = Sec(job.targetTree, job.targetSection).currentFolder.str();
  const bool queued = QueueSelection(job, folder, [&](const std::string& name) {
    return texts::DownloadConfirmText(name, sourceSaved, hosts.sourceHost, folder);
  });
  // The target folder and the tree fields are restored on this path too, after the selection was
  // queued.
  RestoreRemoteFolder(job, targetSaved, savedActive, savedCurrent);
  return queued;
}

}  // namespace

bool CopyBetweenHosts(const TransferJob& job) {
  AppState& app = App();
  const TreeSection& src = Sec(job.sourceTree, job.sourceSection);
  TreeSection& target = Sec(job.targetTree, job.targetSection);
  const std::string sourceSaved = src.currentFolder.str();
  const std::string targetSaved = target.currentFolder.str();
  if (RefusedHostDrop(job, sourceSaved, targetSaved)) return RefuseDrop();

  const HostPair hosts{src.sessionHandle, target.sessionHandle, src.displayName.str(),
                       target.displayName.str()};
  Tree& targetTree = app.trees[job.targetTree];
  if (GoesToQueue(job)) return QueueHostCopy(job, hosts, sourceSaved, targetSaved);
  StartLoop(job);
  bool yesToAll = false;
  bool confirmAll = false;
  bool ok = false;
  for (std::size_t i = 0; i < job.names.size(); ++i) {
    if (!StartFile()) break;
    const std::string& name = job.names[i];
    TransferProgress& p = Transfers().progress;
    p.currentSize = job.sizes[i];
    // The active tree and current section are saved and switched for each file. restore() puts
    // them back with the target's saved folder and returns nonzero when that fails.
    const int savedActive = app.activeTree;
    const int savedCurrent = targetTree.current;
    app.activeTree = job.targetTree;
    targetTree.current = job.targetSection;
    const std::function<int()> restore = [&] {
      return RestoreRemoteFolder(job, targetSaved, savedActive, savedCurrent);
    };
    if (job.treeDrop) {
      if (EnterRemoteDropFolder(job) != 0) {
        restore();
        break;
      }
      RefreshRemoteFolder(job.targetTree, job.targetSection);
    }
    // Tested after any drop folder was entered: the same source and target section is refused.
    // Here only the tree fields are put back, not the folder.
    if (job.sourceTree == job.targetTree && job.sourceSection == job.targetSection) {
      Message(std::string(texts::kBadDropLocation), Icon::Stop);
      app.abortRequested = 1;
      app.activeTree = savedActive;
      targetTree.current = savedCurrent;
      break;
    }

    const Confirmed c = ConfirmCopy(texts::DownloadConfirmText(name, sourceSaved, hosts.sourceHost,
                                                               target.currentFolder.view()),
                                    job.sizes[i], confirmAll);
    // For a declined or cancelled file the folder is restored first. A failed restore turns a skip
    // into an abort.
    if (c != Confirmed::Go) {
      if (restore() != 0) app.abortRequested = 1;
      if (c == Confirmed::Stop || Aborted()) break;
      continue;
    }

    // skipped is cleared for each file and set only when the user keeps the target's file.
    Transfers().skipped = false;
    const std::optional<std::string> targetName = TargetNameFor(job, hosts, name, yesToAll);
    if (!targetName) {
      // The kept file counts as done, and the progress is drawn without a name.
      p.bytesDone += p.currentSize;
      ShowTransferProgress();
      Transfers().skipped = true;
      restore();
      continue;
    }

    const CopyNext next = CopyOneFile(job, hosts, name, *targetName, restore, ok);
    if (next == CopyNext::kStop) break;
    if (next == CopyNext::kNextFile) continue;
    if (!StillConnected(hosts.target)) {
      restore();
      break;
    }
    if (!ok && !Aborted()) {
      // The answer is not used: a failed file always ends the loop just below.
      AskGoOn(PutFailureText(), name, hosts.targetHost);
    } else if (ok && !Aborted()) {
      if (!Transfers().skipped) ShowTransferProgress(name);
      Deselect(job, i);
      if (job.targetIsList) InsertIntoTargetList(job, *targetName);
    }
    if (!ok || Aborted()) {
      restore();
      break;
    }
    // The target folder is restored after every file; a failed restore ends the copy.
    if (restore() != 0) break;
  }
  return ok;
}

bool CopyLocalSelection(const TransferJob& job) {
  const std::string sourceFolder = Sec(job.sourceTree, job.sourceSection).currentFolder.str();
  // Refused: a drop on the selection's own line in the same tree, a target that resolves to the
  // source folder, or a drop RefusedDrop rejects.
  if ((job.sourceTree == job.targetTree && job.dropLine == job.sourceLastSelection) ||
      ResolveLocalTarget(job) == sourceFolder || RefusedDrop(job))
    return RefuseDrop();
  const std::string host = Sec(job.sourceTree, job.sourceSection).displayName.str();
  if (GoesToQueue(job)) {
    const std::string folder = ResolveLocalTarget(job);
    return QueueSelection(job, folder, [&](const std::string& name) {
      return texts::LocalCopyConfirmText(name, sourceFolder, folder);
    });
  }
  StartLoop(job);
  TransferState& t = Transfers();
  // The loop leaves only through breaks, so the flag set here is always cleared before the return.
  t.rateSuppressed = true;
  bool yesToAll = false;
  bool confirmAll = false;
  bool ok = false;
  for (std::size_t i = 0; i < job.names.size(); ++i) {
    if (!StartFile()) break;
    const std::string folder = ResolveLocalTarget(job);
    // The target folder is resolved again for each file and checked against the source folder each
    // time, aborting when they match.
    if (folder == Sec(job.sourceTree, job.sourceSection).currentFolder.view()) {
      Message(std::string(texts::kBadDropLocation), Icon::Stop);
      App().abortRequested = 1;
      break;
    }
    const std::string& name = job.names[i];
    const Confirmed c = ConfirmCopy(texts::LocalCopyConfirmText(name, sourceFolder, folder),
                                    job.sizes[i], confirmAll);
    if (c == Confirmed::Skip) continue;
    if (c == Confirmed::Stop) break;
    t.progress.currentSize = job.sizes[i];
    CheckFreeSpace(folder, job.sizes[i]);
    if (!Aborted()) ok = CopyOneLocalFile(job, name, yesToAll);
    bool goOn = true;
    if (!ok && !Aborted()) goOn = AskGoOn(texts::kUnableToTransfer, name, host);
    if (ok && !Aborted() && !t.skipped) {
      Deselect(job, i);
      ShowTransferProgress(name);
    }
    if (Aborted() || !goOn) break;
  }
  t.rateSuppressed = false;
  return ok;
}

}  // namespace trelvo
