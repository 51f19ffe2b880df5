// Typed "ftp>" lines of any shape through the command parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmdline/command_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const trelvo::ParsedCommand parsed = trelvo::ParseCommandLine(line);
  // Every part comes from the line; nothing is made up.
  if (parsed.word.size() + parsed.first.size() + parsed.second.size() > line.size())
    __builtin_trap();
  if (trelvo::ToUpperAscii(parsed.word) != parsed.word) __builtin_trap();
  if (const auto account = trelvo::AccountArgument(line); account && account->size() > line.size())
    __builtin_trap();
  const std::string_view rest = trelvo::SkipLeadingBlanks(line);
  if (!line.ends_with(rest)) __builtin_trap();
  return 0;
}
