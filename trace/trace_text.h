// The network trace: how engine control-connection text becomes pane text,
// and when the pending text and the trace area are cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelvo {

// Pending text that reaches this length goes to the trace area at once (or is
// dropped when there is no area).
inline constexpr std::size_t kTracePendingLimit = 20000;
// A trace area whose text and pending text together exceed this keeps only
// its last kTraceKeptLines lines.
inline constexpr std::size_t kTraceAreaLimit = 30000;
inline constexpr std::size_t kTraceKeptLines = 30;

// The pane text for one engine trace call: NUL bytes dropped, each carriage
// return written as " \r\n", line feeds dropped, except that the last kept
// byte is kept as it is; then " \r\n". Empty when no byte is kept.
std::string TraceText(std::string_view bytes);

// What the trace area draws for pane text of TraceText's form: one line per
// line of the dialogue, each ending in '\n'. Lines break at CR LF; a CR or
// LF on its own shows nothing; a line that is then empty or a lone blank
// (the form's break after a report that ended its own line) is left out, so
// no empty line follows each command and reply. With a `host`, every line
// starts with it and " | ", telling the sessions' lines apart.
std::string TraceAreaLines(std::string_view paneText, std::string_view host);

// The length of an unfinished UTF-8 sequence at the end of `text`: 0 when it
// ends on a whole character or on bytes that are no UTF-8 at all.
std::size_t Utf8UnfinishedTail(std::string_view text);

// Whether pending text of pendingLength must be moved out before `added`
// more characters are appended to it.
inline bool TracePendingFull(std::size_t pendingLength, std::size_t added) {
  return pendingLength + added >= kTracePendingLimit;
}

// Whether a trace area of `lines` lines and `length` characters is cut before
// pending text of pendingLength is appended.
inline bool TraceAreaCut(std::size_t lines, std::size_t length, std::size_t pendingLength) {
  return lines > kTraceKeptLines && length + pendingLength > kTraceAreaLimit;
}

}  // namespace trelvo
