/*
 * Matches file names against wildcard patterns in which '*' spans up to the next dot and '?'
 * stands for one character other than a dot, and tests a name against a space-separated list of
 * such patterns, some negated with '-', optionally ignoring case.
 */
#include <cctype>
#include <string>

#include "listing/listing_store.h"

namespace trelvo {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The position of the next '.' at or after `from`, or the end.
std::size_t NextDot(std::string_view s, std::size_t from) {
  std::size_t dot = s.find('.', from);
  return dot == npos ? s.size() : dot;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool MatchWildcard(std::string_view name, std::string_view pattern) {
  // A pattern that is just "*", or that starts with "*.*", matches every name, even one without a
  // dot.
  if (pattern == "*" || pattern.starts_with("*.*")) return true;
  std::size_t i = 0;  // in name
  std::size_t j = 0;  // in pattern
  if (pattern.starts_with('*')) {
    i = NextDot(name, 0);
    j = NextDot(pattern, 0);
  }
  for (;;) {
    if (i == name.size()) {
      std::string_view rest = pattern.substr(j);
      // Once the name is used up, a pattern left with nothing, a lone dot, or a dot and star still
      // matches, so "readme" fits "readme.*".
      return rest.empty() || rest == "." || rest.starts_with(".*");
    }
    if (j == pattern.size()) return false;
    char p = pattern[j];
    char n = name[i];
    if (p == '*') {
      i = NextDot(name, i);
      j = NextDot(pattern, j);
    } else if (n == '.') {
      if (p != '.') return false;
      ++i;
      ++j;
    } else if (p == '?' || p == n) {
      ++i;
      ++j;
    } else {
      return false;
    }
  }
}

int MatchWildcardList(std::string_view name, std::string_view patterns, bool ignoreCase) {
  if (patterns.empty()) return -1;
  std::string upperName;
  std::string upperPatterns;
  if (ignoreCase) {
    upperName = Upper(name);
    upperPatterns = Upper(patterns);
    name = upperName;
    patterns = upperPatterns;
  }
  int result = -1;
  std::size_t k = 0;
  while (k < patterns.size()) {
    if (patterns[k] == ' ') {
      ++k;
      continue;
    }
    bool exclude = patterns[k] == '-';
    if (exclude) {
      ++k;
      while (k < patterns.size() && patterns[k] == ' ') ++k;
    }
    std::size_t end = patterns.find(' ', k);
    if (end == npos) end = patterns.size();
    std::string_view token = patterns.substr(k, end - k);
    k = end;
    if (!MatchWildcard(name, token)) continue;
    // The last matching token decides: with "*.txt -a.*", "a.txt" goes to 0 and then back to -1,
    // while "b.txt" keeps 0.
    if (exclude)
      result = -1;
    else if (result == -1)
      result = 0;
  }
  return result;
}

}  // namespace trelvo
