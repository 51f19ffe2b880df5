// The queue-wide rule for a target that already exists.
#pragma once

#include <cstdint>
#include <string>

#include "queue/queue_item.h"

namespace trelvo::queue {

enum class ExistsRule {
  kAsk,
  kOverwrite,
  kOverwriteIfNewer,
  kOverwriteIfSizeDiffers,
  kResume,
  kSkip,
  kRename,
};

const char* ExistsRuleName(ExistsRule rule);

// What is known of a file: size -1 and time 0 when not known.
struct FileFacts {
  bool exists = false;
  std::int64_t size = -1;
  std::int64_t time = 0;
};

enum class ExistsAction { kTransfer, kResume, kSkip, kRename, kAsk };

// What to do with an item whose target may exist. A target that does not
// exist is always transferred. Where the facts the rule needs are unknown:
// "if newer" keeps the existing file (it cannot be shown older), "if size
// differs" overwrites, and "resume" continues (or skips a target already as
// long as the source).
ExistsAction DecideExists(ExistsRule rule, const FileFacts& source, const FileFacts& target);

// The n-th other name for `path`: "dir/name (n).ext" (n from 2).
std::string RenamedPath(const std::string& path, int n);

struct ExistsQuestion {
  QueueItem item;
  FileFacts source;
  FileFacts target;
};

struct ExistsAnswer {
  ExistsRule choice = ExistsRule::kSkip;  // never kAsk
  bool applyToAll = false;                // becomes the queue's rule
};

}  // namespace trelvo::queue
