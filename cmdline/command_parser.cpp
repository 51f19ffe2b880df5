/*
 * Splits typed lines on blanks and hyphens into an upper-cased command word and up to two
 * arguments. ParseCommandLineQuoted first runs the plain split, then redoes the arguments when
 * they are double-quoted; WholeArgument and SplitWords unquote on their own. SkipLeadingBlanks
 * keeps a last blank, while TrimLeadingBlanks removes every one.
 */
#include "cmdline/command_parser.h"

namespace trelvo {
namespace {

constexpr std::string_view kSeparators = " -";

struct Quoted {
  std::string_view inside;
  std::string_view after;
};

// `text` opening with a double-quoted part: that part and what follows it.
std::optional<Quoted> QuotedPrefix(std::string_view text) {
  if (text.empty() || text[0] != '"') return std::nullopt;
  // An unclosed quote yields nothing, so callers treat the text as unquoted.
  std::size_t close = text.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  return Quoted{text.substr(1, close - 1), text.substr(close + 1)};
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  return i == std::string_view::npos ? std::string_view() : text.substr(i);
}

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
  // The cut starts at the separator, so a hyphen stays: "ls-l" gives LS with "-l".
  std::string_view rest = SkipLeadingBlanks(line.substr(sep));

  std::size_t split = rest.find_first_of(kSeparators);
  // "cd a b" keeps "a b" whole (blank at index 1), and "get abc " keeps "abc ", as nothing follows
  // its blank.
  if (split != std::string_view::npos && split >= 3 && split + 1 < rest.size()) {
    cmd.first = std::string(rest.substr(0, split));
    cmd.second = std::string(SkipLeadingBlanks(rest.substr(split)));
  } else {
    cmd.first = std::string(rest);
  }
  return cmd;
}

ParsedCommand ParseCommandLineQuoted(std::string_view line) {
  ParsedCommand cmd = ParseCommandLine(line);
  std::size_t sep = line.find_first_of(kSeparators);
  if (sep == std::string_view::npos) return cmd;
  std::string_view rest = SkipLeadingBlanks(line.substr(sep));
  if (auto first = QuotedPrefix(rest)) {
    cmd.first = std::string(first->inside);
    std::string_view after = TrimLeadingBlanks(first->after);
    auto second = QuotedPrefix(after);
    // Only a quoted text that ends the line is unquoted: `rename "a" "b" x` keeps `"b" x` as
    // typed.
    cmd.second = std::string(second && second->after.empty() ? second->inside : after);
    return cmd;
  }
  // An unquoted first argument keeps the positional split; only a second argument that is wholly
  // one quoted text loses its quotes.
  auto second = QuotedPrefix(cmd.second);
  if (second && second->after.empty()) cmd.second = std::string(second->inside);
  return cmd;
}

std::string WholeArgument(std::string_view line) {
  // Only a blank ends the command word here, so "delete-x" has no argument.
  std::size_t sep = line.find(' ');
  if (sep == std::string_view::npos) return {};
  std::string_view rest = TrimLeadingBlanks(line.substr(sep));
  auto quoted = QuotedPrefix(rest);
  if (quoted && TrimLeadingBlanks(quoted->after).empty()) return std::string(quoted->inside);
  return std::string(rest);
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  for (text = TrimLeadingBlanks(text); !text.empty(); text = TrimLeadingBlanks(text)) {
    // A quoted word ends at its closing quote even with no blank after it: `"a"b` gives "a" and
    // "b".
    if (auto quoted = QuotedPrefix(text)) {
      words.emplace_back(quoted->inside);
      text = quoted->after;
      continue;
    }
    std::size_t end = text.find(' ');
    words.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  return words;
}

bool CarriesSecret(std::string_view line) {
  // The word ends at a hyphen too, so "pass-x" is still caught.
  const std::string word = ParseCommandLine(TrimLeadingBlanks(line)).word;
  return word == "PASS" || word == "ACCT" || word == "ACCO" || word == "ACCOUNT";
}

std::optional<std::string> AccountArgument(std::string_view line) {
  std::size_t sep = line.find_first_of(kSeparators);
  if (sep == std::string_view::npos) return std::nullopt;
  return std::string(SkipLeadingBlanks(line.substr(sep)));
}

}  // namespace trelvo
