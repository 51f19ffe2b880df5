// Server replies of any shape, fed in pieces, through the reply assembler and
// the passive-address parsers; and the same bytes as a listing through the
// line splitter.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/data_address.h"
#include "engine/line_splitter.h"
#include "engine/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trelvo::vossik;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReplyAssembler assembler;
  // The first byte picks the piece size, so replies split at every place.
  const std::size_t piece = size ? 1 + data[0] % 17 : 1;
  for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
    assembler.feed(bytes.substr(pos, piece));
    FtpReply reply;
    while (assembler.next(reply)) {
      if (reply.code < 100 || reply.code > 599) __builtin_trap();
      if (reply.text.size() > ReplyAssembler::kMaxReply) __builtin_trap();
      ParsePasvReply(reply.text);
      ParseEpsvReply(reply.text);
    }
  }
  ParsePasvReply(bytes);
  ParseEpsvReply(bytes);

  LineSplitter lines;
  auto check = [&] {
    const std::string& line = lines.line();
    if (line.size() > LineSplitter::kMaxLine || line.find('\n') != std::string::npos ||
        line.c_str()[line.size()] != '\0')
      __builtin_trap();
  };
  for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
    std::string_view rest = bytes.substr(pos, piece);
    while (!rest.empty()) {
      const std::size_t taken = lines.feed(rest);
      if (taken == 0 || taken > rest.size()) __builtin_trap();
      rest.remove_prefix(taken);
      if (lines.lineReady()) check();
    }
  }
  if (lines.finish()) check();
  return 0;
}
