// Carrying out a transfer order in the file list whose selection is its
// source, and the Download and Upload commands that leave such orders.
#pragma once

#include <functional>

#include "transfer/transfer_state.h"

namespace trelvo {

class CMainDoc;
class FileListPane;

// The loops' view of the document's file lists: the program installs one as
// its ProgramSeams::transferPanes.
class DocumentPanes : public TransferPanes {
 public:
  // The program's transfer queue: whether it can run a job, and the call
  // that queues a job's plan.
  struct FileQueue {
    std::function<bool(const TransferJob&)> takes;
    std::function<void(const TransferJob&, const FolderCopyPlan&)> queue;
  };

  explicit DocumentPanes(CMainDoc& doc) : doc_(doc) {}
  void deselectItem(int tree, int item) override;
  void redrawFileList(int tree) override;
  bool queuesFiles(const TransferJob& job) const override;
  void queueFiles(const TransferJob& job, const FolderCopyPlan& plan) override;
  // Empty: no queue.
  void setFileQueue(FileQueue queue) { queue_ = std::move(queue); }

 private:
  CMainDoc& doc_;
  FileQueue queue_;
};

// The file list's "Selection changed" with a transfer order behind it:
// the busy guard, the lost-connection checks, the selection, the loop for
// the source and target sections, the re-reads afterwards; the order is
// cleared on every way out.
void DispatchTransfer(CMainDoc& doc, FileListPane& source);

// Makes DispatchTransfer the document's dispatcher. Undone by
// RemoveTransferDispatch (before the document goes).
void InstallTransferDispatch(CMainDoc& doc);
void RemoveTransferDispatch(CMainDoc& doc);

// Download (32806) and Upload (32807): check the selection, ask for the
// target (CGetDlg / CPutDlg) and leave the order for the source list.
void DownloadCommand(CMainDoc& doc);
void UploadCommand(CMainDoc& doc);

}  // namespace trelvo
