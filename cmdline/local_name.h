// Which names may be used for a file in the current local folder.
#pragma once

#include <string_view>

namespace trelvo {

// False when the name holds any of  " < > * ? / \ | :  (an empty name counts
// as valid).
bool IsValidLocalName(std::string_view name);

// A name that can only ever make a file in the current folder: valid as above,
// not empty, not "." or "..", and free of NUL bytes.
bool IsSafeLocalFileName(std::string_view name);

}  // namespace trelvo
