// The file contents viewer of the explorer's bottom row (CTextView) as the
// View command sees it.
#pragma once

#include "explorer/file_viewer.h"

namespace trelvo::ui {

class C3WaySplitterFrame;

class QtFileViewer : public FileViewer {
 public:
  // The explorer window whose bottom row holds the viewer (null: none yet).
  void setExplorer(C3WaySplitterFrame* explorer) { explorer_ = explorer; }

  void setViewerPath(std::string_view path) override;
  std::string viewerPath() const override;
  void showViewerRow() override;

 private:
  C3WaySplitterFrame* explorer_ = nullptr;
};

}  // namespace trelvo::ui
