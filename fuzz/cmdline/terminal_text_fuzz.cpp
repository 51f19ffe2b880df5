// Server text of any bytes (replies, listing lines, file names) through the
// escaping that makes it safe for a terminal: what comes out is UTF-8 with no
// control character but tab and line feed and no bidirectional override,
// and escaping it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/shown_text.h"
#include "localfs/local_name.h"
#include "cmdline/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = trelvo::TerminalText(text);
  for (std::size_t i = 0; i < shown.size();) {
    const std::size_t n = trelvo::Utf8SequenceLength(std::string_view(shown).substr(i));
    if (n == 0) __builtin_trap();
    const std::string_view character(shown.data() + i, n);
    if (character != "\t" && character != "\n" && trelvo::HoldsControlOrBidiCharacter(character))
      __builtin_trap();
    i += n;
  }
  if (trelvo::TerminalText(shown) != shown) __builtin_trap();
  return 0;
}
