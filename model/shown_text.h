// Names and texts from servers as people are shown them. Names travel as
// the server's bytes; most servers send UTF-8, some another character set.
// Shown, valid UTF-8 stays as it is and every byte that is not part of
// valid UTF-8 becomes "\xNN", so no byte of a name is dropped or turned
// into a replacement character that would hide which name it was. The
// escape is for showing only: commands carry the bytes as they came.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelvo {

// The length of the valid UTF-8 sequence that starts `text` (1 for an ASCII
// byte); 0 when none starts there: a stray continuation byte, an overlong
// form, a UTF-16 surrogate, a code point beyond U+10FFFF, or a sequence cut
// short.
std::size_t Utf8SequenceLength(std::string_view text);

// `text` with each byte outside a valid UTF-8 sequence written as "\xNN"
// (two upper-case hex digits). Valid UTF-8, backslashes included, is kept.
std::string EscapeInvalidUtf8(std::string_view text);

// "\xNN" for one byte.
std::string EscapedByte(unsigned char byte);

// "File name too long: " and the name, cut after its first 60 bytes (never
// inside a character).
std::string FileNameTooLongText(std::string_view name);

}  // namespace trelvo
