/*
 * Forwards trace text and clear requests to the text view; both are dropped while no view is set.
 */
#include "ui/qt_trace_sink.h"

#include "ui/text_view.h"

namespace trelvo::ui {

void QtTraceSink::traceText(FtpHandle h, std::string_view host, std::string_view bytes) {
  if (view_) view_->appendTrace(bytes, host, h);
}

void QtTraceSink::clearTrace() {
  if (view_) view_->clearTrace();
}

}  // namespace trelvo::ui
