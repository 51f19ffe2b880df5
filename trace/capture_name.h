// The check of a capture file name typed into the Capture dialog.
#pragma once

#include <cstddef>
#include <string_view>

#include "transfer/file_operations.h"

namespace trelvo {

inline constexpr int kCaptureNameOk = 0;
inline constexpr int kCaptureNameBadChar = 2035;  // "Name contains invalid character(s)"
inline constexpr int kCaptureNameInvalid = 2036;  // "Specified file name is not valid"
inline constexpr std::size_t kCaptureNameMax = 127;

// kCaptureNameOk, or the message id that refuses the name. Systems of version
// 3.11 or lower refuse blanks too. The part after the last "/" must be a valid,
// non-empty local name.
int CheckCaptureName(std::string_view name, SystemVersion version);

}  // namespace trelvo
