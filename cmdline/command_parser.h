// Splitting a typed "ftp>" line into its command word and two arguments.
//
// The rules are positional, not shell-like: the first blank or hyphen ends the
// command word, and the rest splits once more only when its first blank or
// hyphen stands at index 3 or later. So "ls -l pub" gives LS with the single
// argument "-l pub", and "get my_long-name.txt" gives the arguments "my_long"
// and "-name.txt". Nothing is trimmed at either end of the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

struct ParsedCommand {
  std::string word;    // upper-cased (ASCII)
  std::string first;   // case kept
  std::string second;  // case kept
};

ParsedCommand ParseCommandLine(std::string_view line);

// The same split, except that an argument written in double quotes is one
// argument, blanks and hyphens included, and loses its quotes:
// `get "backup-2024.tar"`, `rename "my file" "your file"`. Unquoted text and
// a quote without its closing one split as above.
ParsedCommand ParseCommandLineQuoted(std::string_view line);

// The whole text after the command word, leading blanks removed, and without
// its quotes when it is one double-quoted text: the name a command such as
// `lcd` or `delete` works on.
std::string WholeArgument(std::string_view line);

// Blank-separated words, a double-quoted text being one word: the names and
// patterns of `mget` and `mput`.
std::vector<std::string> SplitWords(std::string_view text);

// The ACCOUNT command's own argument: the line from its first blank or hyphen
// on, leading blanks removed. Empty optional when the line has neither.
std::optional<std::string> AccountArgument(std::string_view line);

// Whether a typed line carries a password or an account (PASS, ACCT,
// ACCO and ACCOUNT typed as commands, leading blanks allowed): such a line
// is neither kept in a history nor shown again.
bool CarriesSecret(std::string_view line);

// Leading blanks removed, but never the last character (a text made only of
// blanks keeps one).
std::string_view SkipLeadingBlanks(std::string_view text);

std::string ToUpperAscii(std::string_view text);

}  // namespace trelvo
