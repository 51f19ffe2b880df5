// The file contents viewer in the explorer's bottom row, as the cores see
// it: it takes the path of a file to show and reports the path of the file
// it holds. The Qt program implements it over its viewer; tests record.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

class FileViewer {
 public:
  virtual ~FileViewer() = default;
  // Loads and shows the file at `path`; an empty path shows nothing.
  virtual void setViewerPath(std::string_view path) = 0;
  // The path of the file the viewer holds: empty when it could not load the
  // last one it was given.
  virtual std::string viewerPath() const = 0;
  // The File Contents Viewer command: the bottom row shows the viewer.
  virtual void showViewerRow() = 0;
};

}  // namespace trelvo
