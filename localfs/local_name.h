// Which names may be used for a file in the current local folder.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

// False when the name holds any of  " < > * ? / \ | :  (an empty name counts
// as valid).
bool IsValidLocalName(std::string_view name);

// A name that can only ever make a file in the current folder: valid as above,
// not empty, not "." or "..", and free of NUL bytes.
bool IsSafeLocalFileName(std::string_view name);

// True when the name holds a character that acts on a terminal or hides what
// the name says: a C0 control (ESC included), DEL, a C1 control (U+0080..
// U+009F in UTF-8), or a bidirectional embedding, override or isolate
// (U+202A..U+202E, U+2066..U+2069). A server's name with one is never used
// as a local name unchanged.
bool HoldsControlOrBidiCharacter(std::string_view name);

// Longer than a local file system takes for one name (NAME_MAX bytes).
bool IsTooLongForLocalName(std::string_view name);

}  // namespace trelvo
