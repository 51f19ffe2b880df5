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

// --- Shapes of date and time fields ---------------------------------------------
//
// Dates are never converted; these only tell where a server put them.

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool IsAllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Number of leading digits of `s` from `i`.
inline std::size_t DigitRun(std::string_view s, std::size_t i) {
  std::size_t n = 0;
  while (i + n < s.size() && IsDigit(s[i + n])) ++n;
  return n;
}

// --- Sizes ---------------------------------------------------------------------

constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint64_t>::max();

inline std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kMaxSize / a ? kMaxSize : a * b;
}

inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > kMaxSize - b ? kMaxSize : a + b;
}

// Leading decimal digits, 0 when there are none. A figure beyond 64 bits is
// held at the maximum rather than wrapped into a small, wrong one.
inline std::uint64_t LeadingNumber(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = SaturatingAdd(SaturatingMultiply(value, 10), static_cast<std::uint64_t>(c - '0'));
  }
  return value;
}

// The bytes of a size unit at the start of `text` (k, M, G, T, each 1024 of
// the one before, in either case, with an optional "B" or "iB"), 1 when
// there is none. The unit must end its token: "12Kfoo" has none.
inline std::uint64_t SizeUnitAt(std::string_view text) {
  if (text.empty()) return 1;
  std::uint64_t unit = 1;
  switch (text[0] | 0x20) {
    case 'k':
      unit = std::uint64_t{1} << 10;
      break;
    case 'm':
      unit = std::uint64_t{1} << 20;
      break;
    case 'g':
      unit = std::uint64_t{1} << 30;
      break;
    case 't':
      unit = std::uint64_t{1} << 40;
      break;
    default:
      return 1;
  }
  std::string_view rest = text.substr(1);
  if (StartsWithNoCase(rest, "IB"))
    rest.remove_prefix(2);
  else if (StartsWithNoCase(rest, "B"))
    rest.remove_prefix(1);
  if (!rest.empty() && (IsDigit(rest[0]) || ((rest[0] | 0x20) >= 'a' && (rest[0] | 0x20) <= 'z')))
    return 1;
  return unit;
}

// A file's size as servers write it, in bytes:
//   1234              bytes
//   9,730  1.234.567  digit groups of three (IIS writes the locale's mark)
//   33.5k  12K  1,5M  with a unit of 1024 (k), 1024 k (M), ...; the mark
//                     before the last digits is then the decimal one
// Whatever follows the figure is ignored; 0 when it starts with no digit.
inline std::uint64_t ListedSize(std::string_view text) {
  std::size_t i = DigitRun(text, 0);
  if (i == 0) return 0;
  std::uint64_t whole = LeadingNumber(text);
  auto isMark = [&](std::size_t at) {
    return at < text.size() && (text[at] == ',' || text[at] == '.');
  };
  // Digit groups: one to three digits, then groups of exactly three behind
  // one and the same mark. A group with a unit after it is a fraction.
  if (i <= 3) {
    char groupMark = 0;
    while (isMark(i) && (groupMark == 0 || text[i] == groupMark) && DigitRun(text, i + 1) == 3 &&
           SizeUnitAt(text.substr(i + 4)) == 1) {
      groupMark = text[i];
      whole = SaturatingAdd(SaturatingMultiply(whole, 1000), LeadingNumber(text.substr(i + 1)));
      i += 4;
    }
  }
  std::string_view fraction;
  if (isMark(i)) {
    const std::size_t digits = DigitRun(text, i + 1);
    if (digits > 0) {
      fraction = text.substr(i + 1, digits);
      i += 1 + digits;
    }
  }
  const std::uint64_t unit = SizeUnitAt(text.substr(i));
  if (unit == 1) return whole;
  // Six digits of the fraction are plenty; more could overflow below.
  fraction = fraction.substr(0, 6);
  std::uint64_t scale = 1;
  for (std::size_t k = 0; k < fraction.size(); ++k) scale *= 10;
  const std::uint64_t part = (LeadingNumber(fraction) * unit + scale / 2) / scale;
  return SaturatingAdd(SaturatingMultiply(whole, unit), part);
}

// 9:05, 10:30, 21:22:33, 21:22:33.000000000, 10:30AM, 6:20p
inline bool LooksLikeTime(std::string_view s) {
  std::size_t hours = DigitRun(s, 0);
  if (hours < 1 || hours > 2 || hours >= s.size() || s[hours] != ':') return false;
  std::size_t i = hours + 1;
  if (DigitRun(s, i) != 2) return false;
  i += 2;
  if (i < s.size() && s[i] == ':') {
    if (DigitRun(s, i + 1) != 2) return false;
    i += 3;
    if (i < s.size() && s[i] == '.') {
      const std::size_t fraction = DigitRun(s, i + 1);
      if (fraction == 0) return false;
      i += 1 + fraction;
    }
  }
  std::string_view rest = s.substr(i);
  if (!rest.empty() && (rest[0] == 'a' || rest[0] == 'A' || rest[0] == 'p' || rest[0] == 'P')) {
    rest.remove_prefix(1);
    if (rest == "m" || rest == "M") rest = {};
  }
  return rest.empty();
}

// 1996, 2003: a four-digit year of the 20th or 21st century.
inline bool LooksLikeYear(std::string_view s) {
  return s.size() == 4 && IsAllDigits(s) && (s.substr(0, 2) == "19" || s.substr(0, 2) == "20");
}

// A date written as two or three groups joined by '-', '/' or '.':
// 09-26, 2005-06-07, 1999/10/12, 24-04-2003, 2004.07.15, 03-12-96, and with a
// month name in the middle, 01-jun-99. Returns the number of groups, 0 when
// `s` has another shape. Groups are one or two digits, except that one of
// three may be a year of three or four digits (a server that prints 103 for
// 2003 too).
inline int NumericDateGroups(std::string_view s) {
  int groups = 0;
  int longGroups = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = DigitRun(s, i);
    if (digits == 0) {
      // A month name, only in the middle: 01-jun-99, 12-Oct-2003.
      std::size_t letters = 0;
      while (i + letters < s.size() &&
             ((s[i + letters] | 0x20) >= 'a' && (s[i + letters] | 0x20) <= 'z'))
        ++letters;
      if (groups != 1 || letters != 3) return 0;
      digits = letters;
    } else if (digits > 4) {
      return 0;
    } else if (digits > 2) {
      ++longGroups;
    }
    ++groups;
    i += digits;
    if (i == s.size()) break;
    if (groups == 3 || (s[i] != '-' && s[i] != '/' && s[i] != '.')) return 0;
    ++i;
  }
  if (groups < 2 || longGroups > 1) return 0;
  if (groups == 2 && longGroups > 0) return 0;
  return groups;
}

// --- UNIX-style lines in other servers' listings ----------------------------

inline bool IsPermissionLetter(char c) {
  switch (c) {
    case '-':
    case 'r':
    case 'w':
    case 'x':
    case 's':
    case 'S':
    case 't':
    case 'T':
    case 'l':
    case 'L':
      return true;
    default:
      return false;
  }
}

// -rw-r--r--, drwxr-sr-x, crw-rw-rw-: a type letter and nine permission
// letters. Anything may follow (an ACL mark, a glued link count).
inline bool LooksLikePermissions(std::string_view field) {
  if (field.size() < 10) return false;
  switch (field[0]) {
    case '-':
    case 'd':
    case 'l':
    case 'b':
    case 'c':
    case 'p':
    case 's':
      break;
    default:
      return false;
  }
  for (std::size_t i = 1; i < 10; ++i)
    if (!IsPermissionLetter(field[i])) return false;
  return true;
}

// A line of a UNIX-style listing, as servers of other systems send for
// their UNIX file systems: it starts with a permission string and a space.
//   -rw-r--r--   1 USER1    SYS1        1234 Jan  5 10:30 notes.txt
inline bool LooksLikeUnixListingLine(std::string_view line) {
  return LooksLikePermissions(line.substr(0, line.find(' ')));
}

}  // namespace trelvo::listing
