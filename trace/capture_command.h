// The Capture command: switches the engine's capture of the control
// connection to a disk file on or off for the active tree's current section.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "trace/capture_name.h"

namespace trelvo {

inline constexpr std::string_view kMsgSelectRemote =
    "Please select a remote host before executing this option";
inline constexpr std::string_view kMsgCaptureOffFailed = "Unable to switch off capture";
inline constexpr std::string_view kMsgCaptureOff = "Capture has been switched off : ";
inline constexpr std::string_view kMsgCaptureOn = "Capture has been switched on : ";

// askFileName shows the Capture dialog: the name entered, or nothing for
// Cancel. Messages and the status text go through Seams().prompts, the
// switch through Seams().engine.
void CaptureCommand(const std::function<std::optional<std::string>()>& askFileName,
                    SystemVersion version = RunningSystemVersion());

}  // namespace trelvo
