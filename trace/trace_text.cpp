/*
 * Turns engine trace bytes into pane text and pane text into display lines, and measures an
 * unfinished UTF-8 sequence at a buffer's end.
 */
#include "trace/trace_text.h"

namespace trelvo {

std::string TraceText(std::string_view bytes) {
  std::string kept;
  kept.reserve(bytes.size());
  for (char c : bytes)
    if (c != '\0') kept.push_back(c);
  if (kept.empty()) return {};
  std::string out;
  out.reserve(kept.size() * 2 + 3);
  // Stops one byte short so the last byte goes out unchanged: "OK\r\n" gives "OK \r\n\n \r\n".
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
    if (kept[i] == '\r')
      out += " \r\n";
    else if (kept[i] != '\n')
      out.push_back(kept[i]);
  }
  out.push_back(kept.back());
  out += " \r\n";
  return out;
}

std::string TraceAreaLines(std::string_view paneText, std::string_view host) {
  std::string out;
  out.reserve(paneText.size() + host.size() * 4);
  std::string line;
  const auto endLine = [&] {
    if (!line.empty() && line != " ") {
      if (!host.empty()) {
        out += host;
        out += " | ";
      }
      out += line;
      out += '\n';
    }
    line.clear();
  };
  for (std::size_t i = 0; i < paneText.size(); ++i) {
    const char c = paneText[i];
    // Only CR LF ends a line: in "OK \r\n\n \r\n" the lone LF is dropped, and the trailing " "
    // line is left out by endLine, giving "OK \n".
    if (c == '\r' && i + 1 < paneText.size() && paneText[i + 1] == '\n') {
      endLine();
      ++i;
    } else if (c != '\r' && c != '\n') {
      line.push_back(c);
    }
  }
  endLine();
  return out;
}

std::size_t Utf8UnfinishedTail(std::string_view text) {
  std::size_t i = text.size();
  std::size_t continuation = 0;
  while (i > 0 && continuation < 3 && (static_cast<unsigned char>(text[i - 1]) & 0xc0) == 0x80) {
    --i;
    ++continuation;
  }
  if (i == 0) return 0;
  const auto lead = static_cast<unsigned char>(text[i - 1]);
  std::size_t length = 0;
  if ((lead & 0xe0) == 0xc0)
    length = 2;
  else if ((lead & 0xf0) == 0xe0)
    length = 3;
  else if ((lead & 0xf8) == 0xf0)
    length = 4;
  // A three-byte lead with one continuation after it gives 3 > 2, so 2; a complete sequence or a
  // lone continuation byte gives 0.
  return length > continuation + 1 ? continuation + 1 : 0;
}

}  // namespace trelvo
