#include "cmdline/command_parser.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

struct ParseCase {
  const char* line;
  const char* word;
  const char* first;
  const char* second;
};

TEST(ParseCommandLine, SplitsWordAndArgumentsPositionally) {
  const ParseCase cases[] = {
      {"get readme.txt", "GET", "readme.txt", ""},
      {"ls -l", "LS", "-l", ""},
      // The rest's first separator is the hyphen at index 0: one argument.
      {"ls -l pub", "LS", "-l pub", ""},
      {"rename old.txt new.txt", "RENAME", "old.txt", "new.txt"},
      {"get my_long-name.txt", "GET", "my_long", "-name.txt"},
      {"open Host.Example 2121", "OPEN", "Host.Example", "2121"},
      {"cd", "CD", "", ""},
      {"", "", "", ""},
      {"pwd", "PWD", "", ""},
      // Blanks after the word go; a rest of blanks only keeps one.
      {"get    x", "GET", "x", ""},
      {"cd   ", "CD", " ", ""},
      // A separator before index 3 does not split.
      {"ren ab c", "REN", "ab c", ""},
      {"ren abc d", "REN", "abc", "d"},
      // A separator that is the rest's last character does not split.
      {"get abc ", "GET", "abc ", ""},
      // The second argument loses leading blanks but never a hyphen.
      {"ren abc   -d", "REN", "abc", "-d"},
      {"ren abc    ", "REN", "abc", " "},
      // Nothing is trimmed at the ends of the line.
      {" get x", "", "get", "x"},
      {"ls-l", "LS", "-l", ""},
      {"TyPe binary", "TYPE", "binary", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ParsedCommand cmd = ParseCommandLine(c.line);
    EXPECT_EQ(cmd.word, c.word);
    EXPECT_EQ(cmd.first, c.first);
    EXPECT_EQ(cmd.second, c.second);
  }
}

TEST(ParseCommandLine, TakesAnyBytes) {
  std::string line("get \xff\x01\x00z", 8);
  ParsedCommand cmd = ParseCommandLine(line);
  EXPECT_EQ(cmd.word, "GET");
  EXPECT_EQ(cmd.first, std::string("\xff\x01\x00z", 4));

  std::string huge(100000, 'a');
  huge[50000] = ' ';
  cmd = ParseCommandLine(huge);
  EXPECT_EQ(cmd.word.size(), 50000u);
  EXPECT_EQ(cmd.first.size(), 49999u);
}

TEST(ParseCommandLineQuoted, TakesAQuotedArgumentWhole) {
  const ParseCase cases[] = {
      {"get \"backup-2024.tar\"", "GET", "backup-2024.tar", ""},
      {"put \"my file.txt\"", "PUT", "my file.txt", ""},
      {"rename \"a b\" \"c-d e\"", "RENAME", "a b", "c-d e"},
      {"rename \"a b\"   new-name", "RENAME", "a b", "new-name"},
      {"rename old.txt \"new name.txt\"", "RENAME", "old.txt", "new name.txt"},
      {"get \"\"", "GET", "", ""},
      // Unquoted text and an unclosed quote split as before.
      {"get my_long-name.txt", "GET", "my_long", "-name.txt"},
      {"get \"open-ended", "GET", "\"open", "-ended"},
      {"ls -l pub", "LS", "-l pub", ""},
      {"cd \"My Documents\"", "CD", "My Documents", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ParsedCommand cmd = ParseCommandLineQuoted(c.line);
    EXPECT_EQ(cmd.word, c.word);
    EXPECT_EQ(cmd.first, c.first);
    EXPECT_EQ(cmd.second, c.second);
  }
}

TEST(ParseCommandLineQuoted, WholeArgumentsAndWords) {
  const std::pair<const char*, const char*> whole[] = {
      {"lcd", ""},           {"lcd   ", ""},           {"delete my-file.txt", "my-file.txt"},
      {"mkdir  a b", "a b"}, {"rmdir \"a b\"", "a b"}, {"delete \"a\" b", "\"a\" b"},
  };
  for (auto [line, expected] : whole) {
    SCOPED_TRACE(line);
    EXPECT_EQ(WholeArgument(line), expected);
  }
  EXPECT_EQ(SplitWords("  *.txt \"my file\" b-c  "),
            (std::vector<std::string>{"*.txt", "my file", "b-c"}));
  EXPECT_TRUE(SplitWords("   ").empty());
}

TEST(AccountArgument, TakesTheLineFromItsFirstBlankOrHyphen) {
  EXPECT_FALSE(AccountArgument("ACCOUNT").has_value());
  EXPECT_EQ(AccountArgument("account x").value(), "x");
  EXPECT_EQ(AccountArgument("account   my acct").value(), "my acct");
  EXPECT_EQ(AccountArgument("acco-dept").value(), "-dept");
  EXPECT_EQ(AccountArgument("account   ").value(), " ");
}

}  // namespace
}  // namespace trelvo
