/*
 * Builds the ordered list of drive roots for the trees, either from the colon-separated
 * TRELVO_DRIVES variable alone, or from "/", the home folder and user-visible mounts read from
 * /proc/self/mounts. Every root passes through AddUnique, which adds the trailing slash, drops
 * duplicates and stops at kMaxDrives, so the first occurrence of a root keeps its place. DriveText
 * then turns one entry into its header text.
 */
#include "explorer/local_drives.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace trelvo {

namespace {

// Appends "/" only when it is missing, so "/home/smith" and "/home/smith/" compare equal in
// AddUnique; an empty string becomes "/".
std::string WithSlash(std::string root) {
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

// /proc/self/mounts writes blanks and some other bytes as \ooo.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs a backslash and three more characters, so "\040" becomes a blank (0*64 + 4*8
    // + 0 = 32); a backslash too near the end, or one not followed by a digit 0-3 and two octal
    // digits, is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Normalizes first so the duplicate check compares slashed roots; once kMaxDrives entries exist,
// any later root is dropped.
void AddUnique(std::vector<LocalDrive>& drives, std::string root) {
  root = WithSlash(std::move(root));
  for (const LocalDrive& d : drives)
    if (d.root == root) return;
  if (static_cast<int>(drives.size()) < kMaxDrives) drives.push_back({root, {}});
}

}  // namespace

std::vector<std::string> UserVisibleMounts(std::string_view mountsText) {
  std::vector<std::string> out;
  std::istringstream in{std::string(mountsText)};
  std::string device, point, type;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    // Lines with fewer than three fields are skipped; each successful read overwrites all three
    // reused strings.
    if (!(fields >> device >> point >> type)) continue;
    // Volumes a user mounts or plugs in: a block device under the usual
    // mount folders. Pseudo and system file systems never qualify.
    if (!StartsWith(device, "/dev/")) continue;
    // The device test runs on the raw field and the folder tests on the unescaped one, so a mount
    // point with a blank still matches "/media/".
    std::string where = UnescapeMountField(point);
    if (StartsWith(where, "/media/") || StartsWith(where, "/mnt/") ||
        StartsWith(where, "/run/media/"))
      out.push_back(where);
  }
  return out;
}

std::vector<LocalDrive> ListLocalDrives() {
  std::vector<LocalDrive> drives;
  // A set, non-empty TRELVO_DRIVES decides the whole list: "/a::b:/c" yields "/a/" and "/c/"
  // because empty and relative pieces are skipped, and nothing else is read.
  if (const char* list = std::getenv("TRELVO_DRIVES"); list && *list) {
    std::string_view rest(list);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view root = rest.substr(0, colon);
      if (!root.empty() && root.front() == '/') AddUnique(drives, std::string(root));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    return drives;
  }
  AddUnique(drives, "/");
  // A HOME that is unset, empty or relative adds nothing; a HOME of "/" merges with the root
  // already added.
  if (const char* home = std::getenv("HOME"); home && *home == '/') AddUnique(drives, home);
  std::ifstream mounts("/proc/self/mounts");
  // When the mounts file cannot be opened, the list stays "/" plus the home folder.
  if (mounts) {
    std::stringstream text;
    text << mounts.rdbuf();
    for (const std::string& point : UserVisibleMounts(text.str())) AddUnique(drives, point);
  }
  return drives;
}

std::string DriveText(const LocalDrive& drive) {
  std::string label;
  // With the label "My.Disk" and the root "/mnt/x/", the text is "MyDisk (/mnt/x/)"; a label made
  // only of dots counts as no label.
  for (char c : drive.label)
    if (c != '.') label += c;
  if (label.empty()) return "(" + drive.root + ")";
  return label + " (" + drive.root + ")";
}

}  // namespace trelvo
