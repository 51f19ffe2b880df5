// Server names shown as UTF-8, with the bytes that are not UTF-8 escaped.
#include "model/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace {

// Valid sequences, NUL and backslash included, pass through byte for byte; every byte of a
// rejected sequence becomes a backslash, x and two upper-case hex digits, as OverlongSlash,
// Surrogate and BeyondUnicode show for sequences that are complete in length yet still refused.
TEST(ShownText, KeepsUtf8AndEscapesEveryOtherByte) {
  // In LeadFollowedByLead only the first C3 is escaped: scanning resumes at the next byte, which
  // starts a valid pair and is kept.
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"Ascii", "readme.txt", "readme.txt"},
      {"BackslashKept", "c:\\dos\\x41", "c:\\dos\\x41"},
      {"TwoThreeFourBytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x81",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x81"},
      {"Latin1Name", "caf\xe9.txt", "caf\\xE9.txt"},
      {"StrayContinuation", "a\x80z", "a\\x80z"},
      {"OverlongSlash", "\xc0\xaf", "\\xC0\\xAF"},
      {"OverlongThreeBytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"BeyondUnicode", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"CutShortAtTheEnd", "name\xe2\x82", "name\\xE2\\x82"},
      {"CutShortBeforeAscii", "\xe2\x82z", "\\xE2\\x82z"},
      {"LeadFollowedByLead", "\xc3\xc3\xa9", "\\xC3\xc3\xa9"},
      {"HighestBytes", "\xfe\xff", "\\xFE\\xFF"},
      {"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeInvalidUtf8(c.in), c.out);
  }
}

}  // namespace
}  // namespace trelvo
