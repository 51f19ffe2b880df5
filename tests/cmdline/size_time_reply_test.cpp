// The replies to SIZE and MDTM as `size` and `modtime` read them.
#include "cmdline/size_time_reply.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

namespace trelvo {
namespace {

using Kind = SizeTimeReply::Kind;

// `value` is read only for kValue rows: from the time for MDTM and from the size for SIZE.
struct ReplyCase {
  const char* name;
  bool modifyTime;  // MDTM, else SIZE
  const char* reply;
  Kind kind;
  std::int64_t value = 0;  // bytes, or seconds since 1970 (UTC)
};

class SizeTimeReplies : public ::testing::TestWithParam<ReplyCase> {};

// Both kinds are cast to int so that a mismatch prints as plain numbers.
TEST_P(SizeTimeReplies, Read) {
  const ReplyCase& c = GetParam();
  const SizeTimeReply read = c.modifyTime ? ReadModifyTimeReply(c.reply) : ReadSizeReply(c.reply);
  EXPECT_EQ(static_cast<int>(read.kind), static_cast<int>(c.kind));
  if (c.kind == Kind::kValue) {
    // The size is cast to int64 so that it can be compared with the same `value` column;
    // 5000000000 needs more than 32 bits.
    EXPECT_EQ(c.modifyTime ? read.time : static_cast<std::int64_t>(read.size), c.value);
  }
}

// 2026-12-15 07:36:38 UTC.
constexpr std::int64_t kStamp = 1797320198;

// 550 and 450 replies count as refused, 500 and 502 as not offered, and any other positive reply
// or a 213 with a bad value as unreadable. An MDTM value needs exactly 14 digits forming a real
// calendar time, so month 13, February 30 and hour 24 all fail. A fraction must have digits after
// the dot and is dropped: TimeWithFraction gives kStamp, just as Time does.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeTimeReplies,
    ::testing::Values(
        ReplyCase{"Size", false, "213 12345", Kind::kValue, 12345},
        ReplyCase{"SizeZero", false, "213 0", Kind::kValue, 0},
        ReplyCase{"SizePast4GiB", false, "213 5000000000", Kind::kValue, 5000000000},
        ReplyCase{"SizeWithLineEnd", false, "213 77\r\n", Kind::kValue, 77},
        ReplyCase{"SizeRefusedForTheFile", false, "550 notes.txt: No such file or directory",
                  Kind::kRefused},
        ReplyCase{"SizeRefusedInAscii", false, "550 SIZE not allowed in ASCII mode.",
                  Kind::kRefused},
        ReplyCase{"SizeNotKnown", false, "500 Unknown command.", Kind::kNotOffered},
        ReplyCase{"SizeNotImplemented", false, "502 Command not implemented.", Kind::kNotOffered},
        ReplyCase{"SizeTemporaryFailure", false, "450 Busy", Kind::kRefused},
        ReplyCase{"SizeWithUnit", false, "213 33.5k", Kind::kUnreadable},
        ReplyCase{"SizeEmpty", false, "213 ", Kind::kUnreadable},
        ReplyCase{"SizeTooLong", false, "213 99999999999999999999", Kind::kUnreadable},
        ReplyCase{"SizeOtherPositiveReply", false, "200 OK", Kind::kUnreadable},
        ReplyCase{"SizeNoReply", false, "", Kind::kUnreadable},
        ReplyCase{"Time", true, "213 20261215073638", Kind::kValue, kStamp},
        ReplyCase{"TimeWithFraction", true, "213 20261215073638.123", Kind::kValue, kStamp},
        ReplyCase{"TimeLeapDay", true, "213 20240229000000", Kind::kValue, 1709164800},
        ReplyCase{"TimeEpoch", true, "213 19700101000000", Kind::kValue, 0},
        ReplyCase{"TimeRefused", true, "550 docs: not a plain file.", Kind::kRefused},
        ReplyCase{"TimeNotKnown", true, "500 'MDTM docs': command not understood.",
                  Kind::kNotOffered},
        ReplyCase{"TimeOldYearBug", true, "213 191261215073638", Kind::kUnreadable},
        ReplyCase{"TimeShort", true, "213 202612150736", Kind::kUnreadable},
        ReplyCase{"TimeMonth13", true, "213 20261315073638", Kind::kUnreadable},
        ReplyCase{"TimeFebruary30", true, "213 20260230073638", Kind::kUnreadable},
        ReplyCase{"TimeHour24", true, "213 20261215243638", Kind::kUnreadable},
        ReplyCase{"TimeEmptyFraction", true, "213 20261215073638.", Kind::kUnreadable},
        ReplyCase{"TimeWithLetters", true, "213 2026121507363x", Kind::kUnreadable}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// The time shown is the local one: the same instant in two zones.
TEST(LocalTimeText, ShowsTheLocalTime) {
  // The value is copied into `before` because the pointer from getenv may become invalid once
  // setenv changes TZ.
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  const struct {
    const char* zone;
    const char* text;
  } cases[] = {
      {"UTC0", "2026-12-15 07:36:38"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-12-15 08:36:38"},
      {"EST5EDT,M3.2.0,M11.1.0", "2026-12-15 02:36:38"},
  };
  // tzset makes the new TZ take effect before the conversion. In December neither zone is on
  // summer time, so 07:36:38 UTC shows as 08:36:38 at +1 and as 02:36:38 at -5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(LocalTimeText(kStamp), c.text);
  }
  // Puts back the original TZ, or removes it if there was none, so that later tests run in the
  // zone they started with.
  if (saved) {
    ::setenv("TZ", before.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace trelvo
