/*
 * Checks UTF-8 byte by byte and builds display text from server names: bytes outside valid UTF-8
 * become "\xNN" escapes, and a long name is cut on a character boundary. Utf8SequenceLength is the
 * one check both EscapeInvalidUtf8 and FileNameTooLongText rely on.
 */
#include "model/shown_text.h"

namespace trelvo {

namespace {

// A position past the end gives false, so a sequence cut short ends the check instead of reading
// beyond the text.
bool InRange(std::string_view text, std::size_t i, unsigned char low, unsigned char high) {
  if (i >= text.size()) return false;
  const auto c = static_cast<unsigned char>(text[i]);
  return c >= low && c <= high;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  // RFC 3629's table: the second byte's range depends on the lead byte, which
  // rules out overlong forms, surrogates and code points past U+10FFFF.
  unsigned char low = 0x80, high = 0xbf;
  std::size_t length = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (!InRange(text, 1, low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!InRange(text, i, 0x80, 0xbf)) return 0;
  return length;
}

std::string EscapedByte(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0f]};
}

std::string EscapeInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text.substr(i));
    // A bad byte consumes only itself, so a valid sequence right after it is still kept; "a"
    // followed by byte 0xFF gives "a\xFF".
    if (n == 0) {
      out += EscapedByte(static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::string FileNameTooLongText(std::string_view name) {
  constexpr std::size_t kShown = 60;
  std::string text = "File name too long: ";
  if (name.size() <= kShown) return text.append(name);
  // Cut where a character ends, not inside one.
  std::size_t cut = 0;
  while (cut < kShown) {
    const std::size_t n = Utf8SequenceLength(name.substr(cut));
    // An invalid byte counts as one; with 59 bytes taken and a 3-byte character next, 62 > 60
    // stops the cut at 59.
    if (cut + (n ? n : 1) > kShown) break;
    cut += n ? n : 1;
  }
  text.append(name.substr(0, cut));
  // The count given is the whole name's size, not the shown part's.
  return text + "... (" + std::to_string(name.size()) + " bytes)";
}

}  // namespace trelvo
