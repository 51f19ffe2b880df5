/*
 * Works out where a dragged item lands in a tree and records the drop. DropLineAt turns a cursor y
 * into a tree line using fixed-height lines, and ScrollForDropLine moves the view one line near
 * its edges. RecordDrop stores the first target into the TransferRequest, and TargetSectionFor
 * later resolves that request to a section through SectionOfLine. Section bounds come from the
 * pane's firstItem(k), the line where section k starts, with the section count taken from the
 * shared tree state.
 */
#include "explorer/drop.h"

#include <algorithm>

#include "model/program_state.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"

namespace trelvo {

int VisibleTreeLines(int clientHeight) {
  if (clientHeight <= 0) return 0;
  // Ceiling division: a height of 40 gives (40 + 15) / 16 = 3 lines, counting the partly shown
  // last line.
  return (clientHeight + kDropLineHeight - 1) / kDropLineHeight;
}

namespace {

bool IsSectionHeader(const TreePane& tree, int line) {
  const Tree& t = App().trees[static_cast<std::size_t>(tree.tree())];
  // A line is a header when it is the first line of any section, the last section included.
  for (int k = 0; k < t.count; ++k)
    if (tree.firstItem(k) == line) return true;
  return false;
}

// One line up, or down at line 0.
int StepAway(int line) { return line > 0 ? line - 1 : line + 1; }

}  // namespace

int DropLineAt(const TreePane& tree, bool activeTree, int topLine, int cursorY) {
  const Tree& t = App().trees[static_cast<std::size_t>(tree.tree())];
  int line = topLine + std::max(cursorY, 0) / kDropLineHeight;
  const int node = tree.firstItem(t.count - 1);
  // A line at or past the start of the last section is pulled back to the line just above it.
  if (line >= node) line = node - 1;
  if (activeTree) {
    if (line == tree.lastSelection()) line = StepAway(line);
    if (tree.lastSelection() - line == 2 && !IsSectionHeader(tree, line)) line = StepAway(line);
  }
  return std::max(line, 0);
}

DropScroll ScrollForDropLine(int dropLine, int topLine, int visibleLines, int lineCount) {
  DropScroll scroll{topLine, dropLine};
  if (dropLine <= topLine + 1 && topLine > 0) {
    scroll.topLine = topLine - 1;
    scroll.dropLine = std::max(dropLine - 1, 0);
  } else if (visibleLines > 0 && dropLine >= topLine + visibleLines - 2 &&
             topLine + visibleLines < lineCount) {
    // Within the last two visible lines, while lines remain below the view, the view scrolls down
    // one: top 0, 10 visible, 30 lines and drop 8 give top 1 and drop 9.
    scroll.topLine = topLine + 1;
    scroll.dropLine = std::min(dropLine + 1, lineCount - 1);
  }
  return scroll;
}

void StartDrag(TransferRequest& request, int tree) {
  // Exactly one source flag is set; any tree other than 0 counts as the lower.
  request.sourceUpper = tree == 0;
  request.sourceLower = tree != 0;
}

bool RecordDrop(TransferRequest& request, DropTarget target, int dropLine,
                std::string folderNameAtDrop) {
  // The first drop wins: a request that already has a target, or a drop on nothing, is left
  // unchanged and false is returned.
  if (request.hasTarget() || target == DropTarget::None) return false;
  switch (target) {
    case DropTarget::UpperList:
      request.targetUpperList = true;
      break;
    case DropTarget::LowerList:
      request.targetLowerList = true;
      break;
    case DropTarget::UpperTree:
    case DropTarget::LowerTree:
      (target == DropTarget::UpperTree ? request.targetUpperTree : request.targetLowerTree) = true;
      // Only tree targets store the line and folder text; list targets leave both as they were.
      request.dropLine = dropLine;
      request.folderNameAtDrop = std::move(folderNameAtDrop);
      break;
    case DropTarget::None:
      break;
  }
  return true;
}

int SectionOfLine(const TreePane& tree, int line) {
  const Tree& t = App().trees[static_cast<std::size_t>(tree.tree())];
  for (int k = 0; k <= t.count - 2; ++k)
    if (tree.firstItem(k) <= line && line < tree.firstItem(k + 1)) return k;
  return t.count - 1;
}

int TargetSectionFor(CMainDoc& doc, const TransferRequest& request) {
  switch (request.target()) {
    case DropTarget::UpperList:
      return App().trees[0].current;
    case DropTarget::LowerList:
      return App().trees[1].current;
    case DropTarget::UpperTree:
      return SectionOfLine(doc.tree(0), request.dropLine);
    case DropTarget::LowerTree:
      return SectionOfLine(doc.tree(1), request.dropLine);
    case DropTarget::None:
      break;
  }
  // -1 when the request has no target.
  return -1;
}

TransferLoop ChooseTransferLoop(bool sourceLocal, bool targetLocal) {
  // Local to local copies, local to host uploads, host to local downloads, host to host copies
  // between hosts.
  if (sourceLocal) return targetLocal ? TransferLoop::CopyLocal : TransferLoop::Upload;
  return targetLocal ? TransferLoop::Download : TransferLoop::CopyBetweenHosts;
}

}  // namespace trelvo
