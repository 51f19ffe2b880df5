// Dragging a folder line of a tree: the drag carries the tree and section
// whose folder it is (the line was opened when pressed); a tree line or a
// file list it is dropped on hands the pair and its own section to the
// program's handler (a folder copy through the transfer queue).
#pragma once

#include <functional>

class QMimeData;

namespace trelvo::ui {

inline constexpr const char* kFolderMime = "application/x-trelvo-folder";

using FolderDropHandler =
    std::function<void(int sourceTree, int sourceSection, int targetTree, int targetSection)>;
// Set by the program with its queue; none: folder lines are not dragged.
void SetFolderDropHandler(FolderDropHandler handler);
bool FolderDragEnabled();

QMimeData* FolderDragData(int tree, int section);
bool IsFolderDrag(const QMimeData* mime);
// Hands a folder drop to the handler (queued, so the drag's own event
// loop is left first). false when `mime` is no folder drag.
bool DropFolder(const QMimeData* mime, int targetTree, int targetSection);

}  // namespace trelvo::ui
