/*
 * Implements the selection's parallel-array helpers and turns the request's target flags into a
 * target kind and a tree index. The flags are tested in a fixed order, so the first flag that is
 * set wins.
 */
#include "explorer/transfer_request.h"

namespace trelvo {

std::uint64_t TransferSelection::totalBytes() const {
  std::uint64_t sum = 0;
  for (std::uint64_t s : sizes) sum += s;
  return sum;
}

void TransferSelection::clear() {
  names.clear();
  sizes.clear();
  items.clear();
}

// An index out of range is ignored. The same offset is erased from all three vectors, so names,
// sizes and rows stay aligned.
void TransferSelection::erase(std::size_t i) {
  if (i >= names.size()) return;
  const auto at = static_cast<std::ptrdiff_t>(i);
  names.erase(names.begin() + at);
  sizes.erase(sizes.begin() + at);
  items.erase(items.begin() + at);
}

DropTarget TransferRequest::target() const {
  if (targetUpperTree) return DropTarget::UpperTree;
  if (targetLowerTree) return DropTarget::LowerTree;
  if (targetUpperList) return DropTarget::UpperList;
  if (targetLowerList) return DropTarget::LowerList;
  return DropTarget::None;
}

// The upper tree and the upper list both give 0, the lower ones 1.
int TransferRequest::targetTree() const {
  switch (target()) {
    case DropTarget::UpperTree:
    case DropTarget::UpperList:
      return 0;
    case DropTarget::LowerTree:
    case DropTarget::LowerList:
      return 1;
    case DropTarget::None:
      break;
  }
  return -1;
}

bool TransferRequest::targetIsSourceList() const {
  return (sourceUpper && targetUpperList) || (sourceLower && targetLowerList);
}

}  // namespace trelvo
