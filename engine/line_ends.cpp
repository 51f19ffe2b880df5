/*
 * Converts ASCII-mode transfer data between CR LF and LF. AsciiDecoder carries one held CR from
 * one decode() call to the next, so finish() must follow the last block. EncodeAscii keeps no
 * state between calls.
 */
#include "engine/line_ends.h"

#include <cstring>

namespace trelvo::vossik {

void AsciiDecoder::decode(std::string_view in, std::string& out) {
  std::size_t pos = 0;
  if (heldCr_ && !in.empty()) {
    heldCr_ = false;
    if (in[0] != '\n') out.push_back('\r');
  }
  while (pos < in.size()) {
    const void* found = std::memchr(in.data() + pos, '\r', in.size() - pos);
    const std::size_t cr = found ? static_cast<const char*>(found) - in.data() : in.size();
    out.append(in.data() + pos, cr - pos);
    if (cr == in.size()) break;
    // A CR that ends the block cannot be judged yet. For example, the blocks "a\r" and "\nb"
    // append "a" and then "\nb", giving "a\nb"; the held CR is dropped because an LF came next.
    if (cr + 1 == in.size()) {
      heldCr_ = true;
      break;
    }
    if (in[cr + 1] != '\n') out.push_back('\r');
    pos = cr + 1;
  }
}

void AsciiDecoder::finish(std::string& out) {
  if (heldCr_) out.push_back('\r');
  heldCr_ = false;
}

void EncodeAscii(std::string_view in, std::string& out) {
  std::size_t pos = 0;
  while (pos < in.size()) {
    const void* found = std::memchr(in.data() + pos, '\n', in.size() - pos);
    const std::size_t lf = found ? static_cast<const char*>(found) - in.data() : in.size();
    out.append(in.data() + pos, lf - pos);
    if (lf == in.size()) break;
    out += "\r\n";
    pos = lf + 1;
  }
}

}  // namespace trelvo::vossik
