// The local roots that stand for drives: "/" first, then the user's home
// folder, then mounted user-visible volumes (no pseudo file systems), at
// most 25. TRELVO_DRIVES=/a:/b replaces the list (tests). Roots are kept
// with a trailing "/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

constexpr int kMaxDrives = 25;

struct LocalDrive {
  std::string root;   // "/", "/home/smith/", ...
  std::string label;  // empty: none
};

// The roots in order, without duplicates.
std::vector<LocalDrive> ListLocalDrives();
// Mount points of /proc/self/mounts style `text` that a user would see as
// volumes (real file systems under /media, /mnt, /run/media or /home...).
std::vector<std::string> UserVisibleMounts(std::string_view mountsText);

// The header text of a drive: label + " (" + root + ")", or "(" + root + ")"
// without a label. Dots are taken out of the label.
std::string DriveText(const LocalDrive& drive);

}  // namespace trelvo
