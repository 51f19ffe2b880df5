// Folder transfers through the queue: Download or Upload while a folder
// line of a tree is in front (no file selected), and a tree line dragged
// onto another tree line or a file list.
#pragma once

#include <string>

namespace trelvo {
class CMainDoc;
}

namespace trelvo::ui {

class QueueController;

// The folder `tree` shows now, as one end of a copy.
struct FolderLine {
  int tree = 0;
  int section = 0;
};

// Copies the folder of `source` into the folder of section `targetSection`
// of `targetTree` (a folder of the same name is made there). The files
// queued, or -1.
int CopyFolderLine(QueueController& queue, const FolderLine& source, int targetTree,
                   int targetSection);

// Download (a server's folder to a local folder chosen with CGetDlg) and
// Upload (a local folder to a host chosen with CPutDlg) of the active
// tree's current folder. false when nothing was started.
bool QueueFolderCommand(QueueController& queue, bool download);

// The last name of a folder path by its end's rules ("/a/b/" -> "b",
// "DISK:[A.B]" -> "B"); empty for a root.
std::string LastFolderName(const std::string& folder, bool vms);

}  // namespace trelvo::ui
