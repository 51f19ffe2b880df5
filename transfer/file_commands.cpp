/*
 * Runs Rename, Delete and Create Folder by gathering both lists' selected names and both trees'
 * first items and last selections into a FileOpContext, passing it to the file operation and
 * applying the FileOpResult: a changed folder name and a deleted folder become view requests, a
 * created folder goes to its tree, and a non-negative hint updates all views once.
 */
#include "transfer/file_commands.h"

#include "model/program_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "transfer/file_operations.h"

namespace trelvo {

namespace {

FileOpContext ContextOf(CMainDoc& doc) {
  const AppState& app = App();
  FileOpContext c;
  // Masked to 0 or 1, the two trees' indices.
  c.activeTree = app.activeTree & 1;
  for (int t = 0; t < 2; ++t) {
    const FileRows& rows = doc.list(t).rows();
    for (int r = 0; r < rows.count(); ++r)
      if (rows.at(r).selected)
        c.selected[static_cast<std::size_t>(t)].push_back(rows.at(r).listedName());
    c.firstItem[static_cast<std::size_t>(t)] = doc.tree(t).firstItem(app.trees[t].current);
    c.lastSelection[static_cast<std::size_t>(t)] = doc.tree(t).lastSelection();
  }
  return c;
}

void Apply(CMainDoc& doc, const FileOpResult& r) {
  ViewRequests& requests = doc.requests();
  if (r.folderNameChanged) {
    requests.folderNameChanged = true;
    requests.newFolderName = r.newFolderName;
  }
  if (r.folderDeleted) requests.half[static_cast<std::size_t>(r.tree)].folderDeleted = true;
  if (r.folderCreated) doc.tree(r.tree).FolderCreated(r.createdFolder);
  if (r.hint >= 0) doc.UpdateAllViews(nullptr, r.hint);
}

}  // namespace

void RenameCommand(CMainDoc& doc) { Apply(doc, RenameObject(ContextOf(doc))); }
void DeleteCommand(CMainDoc& doc) { Apply(doc, DeleteObjects(ContextOf(doc))); }
void CreateFolderCommand(CMainDoc& doc) { Apply(doc, CreateNewFolder(ContextOf(doc))); }

}  // namespace trelvo
