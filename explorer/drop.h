// Drag and drop arithmetic: the tree line a drop lands on while dragging
// over a tree, the scrolling at the edges, recording a drop into the
// TransferRequest, and the section and loop the order leads to.
#pragma once

#include <string>

#include "explorer/transfer_request.h"

namespace trelvo {

class CMainDoc;
class TreePane;

constexpr int kDropLineHeight = 16;

// Lines visible in a tree of `clientHeight` (rounded up).
int VisibleTreeLines(int clientHeight);

// The drop line under the cursor: top line + y / 16, then moved off the
// "Remote Connections" node and off the active tree's own current lines.
int DropLineAt(const TreePane& tree, bool activeTree, int topLine, int cursorY);

// Scrolling at the edges while dragging: the new top line and drop line.
struct DropScroll {
  int topLine = 0;
  int dropLine = 0;
};
DropScroll ScrollForDropLine(int dropLine, int topLine, int visibleLines, int lineCount);

// Starting a drag from list `tree`: the source is set, the other cleared.
void StartDrag(TransferRequest& request, int tree);
// A drop on `target`; recorded only when no target is recorded yet (false
// otherwise). For a tree target the line and its text are kept.
bool RecordDrop(TransferRequest& request, DropTarget target, int dropLine,
                std::string folderNameAtDrop);

// The target section of an order: the lower / upper tree's current section
// for a drop on that list, else the section whose lines hold dropLine.
int TargetSectionFor(CMainDoc& doc, const TransferRequest& request);
// The section of `tree` whose lines hold `line` (0 .. count-2 in order;
// the last section when none does).
int SectionOfLine(const TreePane& tree, int line);

enum class TransferLoop { CopyLocal, Upload, Download, CopyBetweenHosts };
TransferLoop ChooseTransferLoop(bool sourceLocal, bool targetLocal);

}  // namespace trelvo
