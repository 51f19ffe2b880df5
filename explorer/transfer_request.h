// The pending transfer order and the selection of one file list. A drop or
// the Download / Upload command fills the one TransferRequest; the source
// file list rebuilds its TransferSelection and carries the order out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelvo {

// The selected files of one file list, in row order.
struct TransferSelection {
  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;  // bytes, from the listing's size texts
  std::vector<int> items;            // the row of each entry in the file list

  std::size_t count() const { return names.size(); }
  bool empty() const { return names.empty(); }
  std::uint64_t totalBytes() const;
  void clear();
  // Removes entry i (all three arrays).
  void erase(std::size_t i);
};

enum class DropTarget { None, UpperTree, LowerTree, UpperList, LowerList };

// One global order; every exit of the dispatcher clears it.
struct TransferRequest {
  bool sourceUpper = false;
  bool sourceLower = false;
  bool targetUpperTree = false;
  bool targetLowerTree = false;
  bool targetUpperList = false;
  bool targetLowerList = false;
  int targetSection = -1;        // worked out when the order is carried out
  int dropLine = -1;             // tree line of the drop; the commands use the section's firstItem
  std::string folderNameAtDrop;  // text of the tree line at dropLine
  bool dropped = false;          // the drag ended with a copy or move

  // 0 upper, 1 lower, -1 none.
  int sourceTree() const { return sourceUpper ? 0 : sourceLower ? 1 : -1; }
  // The tree the target lies in: upper for a target in the upper tree or
  // upper list; -1 without a target.
  int targetTree() const;
  DropTarget target() const;
  bool hasTarget() const { return target() != DropTarget::None; }
  // A target list that is the source list itself: nothing to transfer.
  bool targetIsSourceList() const;
  void clear() { *this = TransferRequest{}; }
};

}  // namespace trelvo
