/*
 * Toggles the engine's capture of the active section's control connection. With capture on, one
 * engine call with no file name switches it off; with it off, the name from the dialog is checked
 * for length and characters and then handed to the engine. Every refusal becomes a message box and
 * every change a status line, both through Seams().prompts and both skipped when no prompts are
 * installed. section.captureOn is the only record of the state and is set to 1 only after the
 * engine returns 0.
 */
#include "trace/capture_command.h"

#include "model/message_texts.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "engine_interface/ftp_engine.h"

namespace trelvo {

namespace {

void Message(std::string_view text, Icon icon) {
  if (Seams().prompts) Seams().prompts->messageBox(text, kAppTitle, icon, Buttons::Ok);
}

void Status(std::string_view prefix, std::string_view name) {
  if (Seams().prompts) Seams().prompts->setStatusText(std::string(prefix) + std::string(name));
}

}  // namespace

void CaptureCommand(const std::function<std::optional<std::string>()>& askFileName,
                    SystemVersion version) {
  AppState& app = App();
  app.abortRequested = 0;
  const int tree = app.activeTree;
  if (!IsRemoteSection(tree, app.trees[tree].current)) {
    Message(kMsgSelectRemote, Icon::None);
    return;
  }
  TreeSection& section = CurrentSection();
  const std::string name(section.displayName.view());
  if (!section.connected) {
    Message(std::string(texts::kConnectionClosed) + name, Icon::Stop);
    return;
  }
  FtpEngine* engine = Seams().engine;
  if (!engine) return;
  if (section.captureOn) {
    if (engine->ftp_capture(section.sessionHandle, 0, nullptr, 0) != 0) {
      Message(kMsgCaptureOffFailed, Icon::Information);
      return;
    }
    section.captureOn = 0;
    Status(kMsgCaptureOff, name);
    return;
  }
  std::optional<std::string> file = askFileName();
  if (!file) return;
  // At most kCaptureNameMax characters, as the dialog takes them. A longer
  // name is refused, not cut: cut, it would name another file.
  std::size_t characters = 0;
  // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so 127 two-byte
  // characters (254 bytes) pass while 128 are refused.
  for (const char c : *file)
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++characters;
  if (characters > kCaptureNameMax) {
    Message(texts::kInvalidFileName, Icon::Information);
    return;
  }
  switch (CheckCaptureName(*file, version)) {
    case kCaptureNameBadChar:
      Message(texts::kInvalidCharacters, Icon::Information);
      return;
    case kCaptureNameInvalid:
      Message(texts::kInvalidFileName, Icon::Information);
      return;
    default:
      break;
  }
  if (engine->ftp_capture(section.sessionHandle, 0, file->c_str(), 0) != 0) {
    Message(texts::kCaptureOnFailed, Icon::Information);
    section.captureOn = 0;
    return;
  }
  section.captureOn = 1;
  Status(kMsgCaptureOn, name);
}

}  // namespace trelvo
