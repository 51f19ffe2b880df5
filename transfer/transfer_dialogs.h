// The plain logic of the transfer dialogs, over TransferPrompts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transfer/transfer_prompts.h"

namespace trelvo {

// COverwriteDlg with its "&Change name" step: that button opens
// CNameChangeDlg with "Copying:" taken from the question and "To:" empty;
// its OK ends the question with ChangeName and the new name, its Cancel
// (or an empty name) asks the question again.
// `offerResume` adds "&Resume" to the buttons.
OverwriteReply AskOverwrite(TransferPrompts& prompts, std::string_view question,
                            bool offerResume = false);

// CNameChangeDlg for a name that cannot be a local file name: shown again,
// with what was typed, until the name can only make a file inside the
// target folder. Nothing when the user cancels or leaves "To:" empty.
std::optional<std::string> AskLocalName(TransferPrompts& prompts, std::string_view copying,
                                        std::string_view preset);

}  // namespace trelvo
