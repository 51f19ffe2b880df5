#include "cmdline/terminal_text.h"

#include <cstdio>

#include "model/shown_text.h"
#include "localfs/local_name.h"

namespace trelvo {

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\t' || c == '\n') {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += '^';
      out += static_cast<char>(c + 0x40);
    } else if (c == 0x7f) {
      out += "^?";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t n = Utf8SequenceLength(text.substr(i)); n == 0) {
      // Not UTF-8 (a name in another character set): shown, not dropped,
      // and never a lone byte a terminal might take for a control.
      out += EscapedByte(c);
    } else if (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += "M-^";
      out += static_cast<char>(static_cast<unsigned char>(text[++i]) - 0x80 + 0x40);
    } else if (n == 3 && HoldsControlOrBidiCharacter(text.substr(i, n))) {
      // A bidirectional override would show the rest of the line reversed.
      const unsigned code = (c & 0x0fu) << 12 |
                            (static_cast<unsigned char>(text[i + 1]) & 0x3fu) << 6 |
                            (static_cast<unsigned char>(text[i + 2]) & 0x3fu);
      char shown[12];
      std::snprintf(shown, sizeof shown, "<U+%04X>", code);
      out += shown;
      i += n - 1;
    } else {
      out.append(text, i, n);
      i += n - 1;
    }
  }
  return out;
}

}  // namespace trelvo
