/*
 * Builds control commands, refusing text that could end a line early, and hides the PASS and ACCT
 * arguments for display.
 */
#include "engine/command_text.h"

#include <cctype>

namespace trelvo::vossik {

bool IsSafeArgument(std::string_view argument) {
  // The explicit length 3 makes NUL one of the searched characters; the literal alone would stop
  // before it.
  return argument.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<std::string> BuildCommand(std::string_view verb, std::string_view argument) {
  // The verb is checked too, so neither half can carry a line end.
  if (!IsSafeArgument(verb) || !IsSafeArgument(argument)) return std::nullopt;
  std::string line(verb);
  if (!argument.empty()) {
    line += ' ';
    line += argument;
  }
  line += "\r\n";
  return line;
}

namespace {

bool StartsWithVerb(std::string_view line, std::string_view verb) {
  std::size_t start = 0;
  while (start < line.size() && line[start] == ' ') ++start;
  if (line.size() - start < verb.size()) return false;
  // Only the line is uppercased, so verbs must be given in capitals; "pass x" matches PASS.
  for (std::size_t i = 0; i < verb.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(line[start + i])) != verb[i]) return false;
  const std::size_t after = start + verb.size();
  // The verb must end here: "PASSWORD x" does not match PASS.
  return after == line.size() || line[after] == ' ' || line[after] == '\r' || line[after] == '\n';
}

}  // namespace

std::string MaskedForTrace(std::string_view commandLine) {
  for (std::string_view verb : {std::string_view("PASS"), std::string_view("ACCT")}) {
    if (!StartsWithVerb(commandLine, verb)) continue;
    // "  pass xyz\r\n" becomes "  pass ****\r\n", the verb's case and leading blanks kept; a bare
    // "PASS" line is masked too.
    const std::size_t start = commandLine.find_first_not_of(' ');
    std::string masked(commandLine.substr(0, start + verb.size()));
    masked += " ****";
    if (commandLine.ends_with("\r\n")) masked += "\r\n";
    return masked;
  }
  return std::string(commandLine);
}

}  // namespace trelvo::vossik
