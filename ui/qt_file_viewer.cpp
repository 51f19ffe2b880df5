/*
 * Forwards the View command to the explorer's text view; until an explorer is set, every call does
 * nothing and viewerPath returns an empty string.
 */
#include "ui/qt_file_viewer.h"

#include "ui/splitter_frame.h"
#include "ui/text.h"
#include "ui/text_view.h"

namespace trelvo::ui {

void QtFileViewer::setViewerPath(std::string_view path) {
  if (explorer_) explorer_->textView()->loadFile(Q(path));
}

std::string QtFileViewer::viewerPath() const {
  return explorer_ ? explorer_->textView()->loadedPath().toStdString() : std::string();
}

void QtFileViewer::showViewerRow() {
  if (explorer_) explorer_->toggleViewer();
}

}  // namespace trelvo::ui
