// The network trace pane as the sessions see it: the trace area of the
// explorer's bottom row (CTextView), once the window is made.
#pragma once

#include "session/network_trace.h"

namespace trelvo::ui {

class CTextView;

class QtTraceSink : public TraceSink {
 public:
  // The text view whose area shows the trace (null: none, reports are dropped).
  void setTextView(CTextView* view) { view_ = view; }

  void traceText(FtpHandle h, std::string_view host, std::string_view bytes) override;
  void clearTrace() override;

 private:
  CTextView* view_ = nullptr;
};

}  // namespace trelvo::ui
