/*
 * Wraps the command-line view in a layout without margins so it fills the window, titled with the
 * command-line title text.
 */
#include "ui/com_line_frame.h"

#include <QVBoxLayout>

#include "explorer/command_line_switch.h"
#include "ui/com_line_view.h"
#include "ui/text.h"

namespace trelvo::ui {

CComLineFrame::CComLineFrame(QWidget* parent) : QWidget(parent) {
  setWindowTitle(Q(kCommandLineTitle));
  view_ = new CComLineView(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

}  // namespace trelvo::ui
