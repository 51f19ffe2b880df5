// Text from a server made safe for a terminal. Replies, listing lines and
// file names may carry control characters; written raw, escape sequences
// would retitle the window, clear the screen or write the clipboard.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

// `text` with CR LF turned into LF and every other control character shown
// visibly: C0 controls but tab and LF as ^@ .. ^_, DEL as ^?, the C1 controls
// U+0080..U+009F (in UTF-8) as M-^@ .. M-^_, the bidirectional embeddings,
// overrides and isolates (U+202A..U+202E, U+2066..U+2069) as <U+202E>, and
// each byte that is not part of valid UTF-8 as \xNN (EscapeInvalidUtf8).
// Everything else, UTF-8 included, passes unchanged.
std::string TerminalText(std::string_view text);

}  // namespace trelvo
