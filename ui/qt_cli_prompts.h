// The command line's dialogs in the Qt program: "Name Conversion", the
// question before GET replaces a local file, and the main window's title.
// Made before the frame; the frame is handed in later.
#pragma once

#include <QPointer>
#include <QWidget>

#include "cmdline/cli_prompts.h"

namespace trelvo {
class FrameHooks;
}

namespace trelvo::ui {

class QtCliPrompts : public CliPrompts {
 public:
  void setParentWidget(QWidget* parent) { parent_ = parent; }
  void setFrame(FrameHooks* frame) { frame_ = frame; }

  bool nameConversion(std::string_view copying, std::string& to) override;
  // The explorer's overwrite question, Yes or No, while the "Overwrite"
  // confirmation is on.
  bool replaceLocalFile(std::string_view name) override;
  void setWindowTitle(std::string_view title) override;

 private:
  QPointer<QWidget> parent_;
  FrameHooks* frame_ = nullptr;
};

}  // namespace trelvo::ui
