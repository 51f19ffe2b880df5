// The Rename, Delete and Create Folder commands of the frame over the
// explorer core: what the file operations read of the panes, and the
// requests and update they leave for them afterwards.
#pragma once

namespace trelvo {

class CMainDoc;

void RenameCommand(CMainDoc& doc);
void DeleteCommand(CMainDoc& doc);
void CreateFolderCommand(CMainDoc& doc);

}  // namespace trelvo
