// Text helpers the listing parsers share. Lines may hold NUL bytes before
// their end, so everything works on string_views of exact length, never on
// C-string scans. Parsers run once a listed line, so all of it is inline and
// none of it allocates.
//
// Two token rules are in use and are kept apart by name: whitespace tokens,
// split at any C whitespace character, and space tokens, split at the space
// character only (a tab belongs to the token).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace trelvo::listing {

// Width of an entry's name, date and attribute texts; longer ones are cut.
constexpr std::size_t kEntryTextMax = 511;

inline std::string_view Cut(std::string_view s, std::size_t max = kEntryTextMax) {
  return s.substr(0, max);
}

// --- Whitespace tokens -------------------------------------------------------

inline bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::size_t SkipWhitespace(std::string_view s, std::size_t i) {
  while (i < s.size() && IsWhitespace(s[i])) ++i;
  return i;
}

inline std::size_t SkipToken(std::string_view s, std::size_t i) {
  while (i < s.size() && !IsWhitespace(s[i])) ++i;
  return i;
}

// The token that starts at `i` (empty when `i` is whitespace or the end).
inline std::string_view TokenAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return {};
  return s.substr(i, SkipToken(s, i) - i);
}

// The token at `p`; `p` moves past it and the whitespace after it.
inline std::string_view NextToken(std::string_view s, std::size_t& p) {
  const std::string_view token = TokenAt(s, p);
  p = SkipWhitespace(s, p + token.size());
  return token;
}

// Start of the last token of `s`; s.size() when `s` ends in whitespace.
inline std::size_t LastTokenStart(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && !IsWhitespace(s[i - 1])) --i;
  return i;
}

inline std::string_view TrimTrailingWhitespace(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && IsWhitespace(s[end - 1])) --end;
  return s.substr(0, end);
}

// --- Space tokens ------------------------------------------------------------

inline std::size_t SkipSpaces(std::string_view s, std::size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// The space token at `p`; `p` moves past it and the spaces after it.
inline std::string_view NextSpaceToken(std::string_view s, std::size_t& p) {
  if (p >= s.size()) return {};
  std::size_t end = p;
  while (end < s.size() && s[end] != ' ') ++end;
  const std::string_view token = s.substr(p, end - p);
  p = SkipSpaces(s, end);
  return token;
}

// --- Fields --------------------------------------------------------------------

// Leading decimal digits, 0 when there are none. A figure beyond 32 bits is
// held at the 32-bit maximum rather than wrapped into a small, wrong one.
inline std::uint32_t LeadingNumber(std::string_view text) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<std::uint32_t>(c - '0');
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

// `upperPrefix` is in capitals; letters of `s` match it in either case.
inline bool StartsWithNoCase(std::string_view s, std::string_view upperPrefix) {
  if (s.size() < upperPrefix.size()) return false;
  for (std::size_t i = 0; i < upperPrefix.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperPrefix[i]) return false;
  }
  return true;
}

}  // namespace trelvo::listing
