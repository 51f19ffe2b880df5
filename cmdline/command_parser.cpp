#include "cmdline/command_parser.h"

namespace trelvo {
namespace {

constexpr std::string_view kSeparators = " -";

}  // namespace

std::string_view SkipLeadingBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i + 1 < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

ParsedCommand ParseCommandLine(std::string_view line) {
  ParsedCommand cmd;
  std::size_t sep = line.find_first_of(kSeparators);
  if (sep == std::string_view::npos) {
    cmd.word = ToUpperAscii(line);
    return cmd;
  }
  cmd.word = ToUpperAscii(line.substr(0, sep));
  std::string_view rest = SkipLeadingBlanks(line.substr(sep));

  std::size_t split = rest.find_first_of(kSeparators);
  if (split != std::string_view::npos && split >= 3 && split + 1 < rest.size()) {
    cmd.first = std::string(rest.substr(0, split));
    cmd.second = std::string(SkipLeadingBlanks(rest.substr(split)));
  } else {
    cmd.first = std::string(rest);
  }
  return cmd;
}

std::optional<std::string> AccountArgument(std::string_view line) {
  std::size_t sep = line.find_first_of(kSeparators);
  if (sep == std::string_view::npos) return std::nullopt;
  return std::string(SkipLeadingBlanks(line.substr(sep)));
}

}  // namespace trelvo
