/*
 * Repeats TransferPrompts dialogs until an answer is final. The overwrite question comes back
 * after a cancelled or empty rename. The local-name dialog comes back, preset with the last typed
 * text, until IsPlainLocalName accepts the name.
 */
#include "transfer/transfer_dialogs.h"

#include "transfer/local_files.h"
#include "transfer/transfer_texts.h"

namespace trelvo {

OverwriteReply AskOverwrite(TransferPrompts& prompts, std::string_view question, bool offerResume) {
  for (;;) {
    const OverwriteAnswer answer = prompts.overwriteDialog(question, offerResume);
    if (answer != OverwriteAnswer::ChangeName) return {answer, {}};
    auto typed = prompts.nameConversionDialog(texts::OverwriteCopyingText(question), "");
    // A cancelled or empty rename falls back to the overwrite question.
    if (typed && !typed->empty()) return {OverwriteAnswer::ChangeName, *typed};
  }
}

std::optional<std::string> AskLocalName(TransferPrompts& prompts, std::string_view copying,
                                        std::string_view preset) {
  std::string to(preset);
  for (;;) {
    auto typed = prompts.nameConversionDialog(copying, to);
    if (!typed || typed->empty()) return std::nullopt;
    if (IsPlainLocalName(*typed)) return typed;
    to = *typed;
  }
}

}  // namespace trelvo
