#include "ui/qt_cli_prompts.h"

#include "explorer/explorer_prompts.h"
#include "ui/text.h"
#include "ui/transfer_dlgs.h"

namespace trelvo::ui {

bool QtCliPrompts::nameConversion(std::string_view copying, std::string& to) {
  CNameChangeDlg dlg(Q(copying), Q(to), parent_);
  if (dlg.exec() != QDialog::Accepted) return false;
  to = S(dlg.newName());
  return true;
}

void QtCliPrompts::setWindowTitle(std::string_view title) {
  if (frame_) frame_->setWindowTitle(title);
}

}  // namespace trelvo::ui
