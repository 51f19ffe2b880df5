/*
 * Implements the command line's prompts with Qt: a rename dialog that edits the target name in
 * place, an overwrite question built from the local file's size, modification time and absolute
 * path, and a title pass-through to the frame once one is set.
 */
#include "ui/qt_cli_prompts.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "profile/app_settings.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "explorer/explorer_prompts.h"
#include "transfer/transfer_texts.h"
#include "ui/text.h"
#include "ui/transfer_dlgs.h"

namespace trelvo::ui {

bool QtCliPrompts::nameConversion(std::string_view copying, std::string& to) {
  CNameChangeDlg dlg(Q(copying), Q(to), parent_);
  if (dlg.exec() != QDialog::Accepted) return false;
  to = S(dlg.newName());
  return true;
}

bool QtCliPrompts::replaceLocalFile(std::string_view name) {
  // With the confirmation off or no prompt object, the file is simply replaced.
  if (!Settings().confirmOverwrite || !Seams().prompts) return true;
  const std::string file(name);
  struct stat st {};
  // Gone since the interpreter looked: nothing is replaced.
  if (::stat(file.c_str(), &st) != 0) return true;
  std::tm modified{};
  ::localtime_r(&st.st_mtime, &modified);
  std::error_code error;
  // If absolute() fails, the question shows the name as given instead.
  const std::filesystem::path path = std::filesystem::absolute(file, error);
  const std::string question = texts::LocalOverwriteText(
      error ? file : path.string(), static_cast<std::uint64_t>(st.st_size), modified);
  return Seams().prompts->messageBox(question, kAppTitle, Icon::Question, Buttons::YesNo) ==
         Answer::Yes;
}

void QtCliPrompts::setWindowTitle(std::string_view title) {
  if (frame_) frame_->setWindowTitle(title);
}

}  // namespace trelvo::ui
