// The document of the explorer: the two halves (tree pane and file list of
// the upper and the lower tree), the requests and the transfer order they
// share, and the notification of all views. UpdateAllViews calls every
// view's update hook synchronously, in the order the views were added
// (upper tree, upper list, lower tree, lower list, then any the program adds).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/sections.h"
#include "explorer/explorer_prompts.h"
#include "explorer/local_drives.h"
#include "explorer/transfer_request.h"
#include "explorer/view_hints.h"

namespace trelvo {

class TreePane;
class FileListPane;

// A view of the document. viewHint() is its bit (1, 2, 4 or 8; 0 for a view
// that wants every update); OnUpdate runs for updates whose hint concerns it.
class DocView {
 public:
  virtual ~DocView() = default;
  virtual int viewHint() const = 0;
  virtual void OnUpdate(DocView* sender, int hint) = 0;
};

class CMainDoc : public SectionObserver {
 public:
  // The program installs it as the section observer seam
  // (ProgramSeams::sectionObserver, app/seams.h).
  CMainDoc();
  ~CMainDoc() override;
  CMainDoc(const CMainDoc&) = delete;
  CMainDoc& operator=(const CMainDoc&) = delete;

  // Seams; both may stay null in tests that need neither.
  void setPrompts(ExplorerPrompts* prompts) { prompts_ = prompts; }
  ExplorerPrompts* prompts() const { return prompts_; }
  void setFrame(FrameHooks* frame);
  FrameHooks& frame() { return *frame_; }

  // Reads the local drives (ListLocalDrives) into both trees' section
  // tables (NDRIVES) and runs both trees' initial update.
  void InitialUpdate();
  // The same with a given drive list (tests, benchmarks).
  void InitialUpdate(std::vector<LocalDrive> drives);
  const std::vector<LocalDrive>& drives() const { return drives_; }
  // Reads the drive list again (a drive's folder has gone); keeps the count.
  void RereadDrives();

  TreePane& tree(int tree) { return *trees_[tree & 1]; }
  FileListPane& list(int tree) { return *lists_[tree & 1]; }

  void AddView(DocView* view);
  void RemoveView(DocView* view);
  // Calls OnUpdate of every view but `sender` that the hint concerns.
  void UpdateAllViews(DocView* sender, int hint);

  ViewRequests& requests() { return requests_; }
  TransferRequest& transferRequest() { return transfer_; }
  TransferSelection& selection(int tree) { return selections_[tree & 1]; }

  // The carrying out of a transfer order, set by the transfer core. The
  // file list calls it from Selection changed; without one the list only
  // rebuilds its selection and statistics.
  using Dispatcher = std::function<void(FileListPane& source)>;
  void setDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  const Dispatcher& dispatcher() const { return dispatcher_; }

  // Main window title for a section of a tree (see WindowTitle in
  // command_state.h), also handed to FrameHooks::setWindowTitle.
  void SetWindowTitle(int section, int tree);
  // Title after a transfer-type switch: caption + " - [ASCII]" / " - [Binary]".
  void SetTransferTypeTitle(int transferType);
  const std::string& title() const { return title_; }

  // busy with the toolbar switched (on) or restored (off).
  void SetBusy(bool on);

  // Statistics line in the status bar (one setting for the program).
  bool statisticsOn = true;
  // Whether the Disconnect command exists (a remote host is in a tree).
  bool disconnectAvailable() const { return disconnectAvailable_; }
  void SetDisconnectAvailable(bool available);

  // SectionObserver: removes the section's lines and moves the later ones.
  void sectionRemoving(int tree, int section) override;
  void sectionRemoved(int tree, int section, bool wasCurrent) override;

 private:
  std::array<std::unique_ptr<TreePane>, 2> trees_;
  std::array<std::unique_ptr<FileListPane>, 2> lists_;
  std::vector<DocView*> views_;
  std::vector<LocalDrive> drives_;
  ViewRequests requests_;
  TransferRequest transfer_;
  std::array<TransferSelection, 2> selections_;
  Dispatcher dispatcher_;
  ExplorerPrompts* prompts_ = nullptr;
  FrameHooks noFrame_;
  FrameHooks* frame_ = &noFrame_;
  std::string title_;
  bool disconnectAvailable_ = false;
  int removedLines_ = 0;     // lines taken out by the last sectionRemoving
  int removingCurrent_ = 0;  // the tree's current section before that removal
};

}  // namespace trelvo
