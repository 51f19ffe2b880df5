#include "cmdline/size_time_reply.h"

#include <ctime>

namespace trelvo {
namespace {

using Kind = SizeTimeReply::Kind;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The reply's code and its text after the separating blank.
struct ReplyParts {
  int code = 0;
  std::string_view text;
};

ReplyParts Split(std::string_view reply) {
  while (!reply.empty() && (reply.back() == ' ' || reply.back() == '\r' || reply.back() == '\n'))
    reply.remove_suffix(1);
  ReplyParts parts;
  if (reply.size() < 3 || !IsDigit(reply[0]) || !IsDigit(reply[1]) || !IsDigit(reply[2]))
    return parts;
  if (reply.size() > 3 && reply[3] != ' ') return parts;
  parts.code = (reply[0] - '0') * 100 + (reply[1] - '0') * 10 + (reply[2] - '0');
  parts.text = reply.size() > 4 ? reply.substr(4) : std::string_view();
  return parts;
}

// The kind of a reply other than 213.
SizeTimeReply Failure(int code) {
  SizeTimeReply result;
  if (code == 500 || code == 502) {
    result.kind = Kind::kNotOffered;
  } else if (code >= 400 && code <= 599) {
    result.kind = Kind::kRefused;
  }
  return result;
}

// `text` as a whole decimal number of at most `digits` digits.
bool ReadNumber(std::string_view text, std::size_t digits, std::uint64_t& value) {
  if (text.empty() || text.size() > digits) return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

SizeTimeReply ReadSizeReply(std::string_view reply) {
  const ReplyParts parts = Split(reply);
  if (parts.code != 213) return Failure(parts.code);
  SizeTimeReply result;
  // 19 digits always fit in 64 bits; no file is larger.
  if (ReadNumber(parts.text, 19, result.size)) result.kind = Kind::kValue;
  return result;
}

SizeTimeReply ReadModifyTimeReply(std::string_view reply) {
  const ReplyParts parts = Split(reply);
  if (parts.code != 213) return Failure(parts.code);
  SizeTimeReply result;
  std::string_view text = parts.text;
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    std::uint64_t fraction = 0;
    if (!ReadNumber(text.substr(dot + 1), 9, fraction)) return result;
    text = text.substr(0, dot);
  }
  std::uint64_t stamp = 0;
  if (text.size() != 14 || !ReadNumber(text, 14, stamp)) return result;
  auto field = [&text](std::size_t at, std::size_t length) {
    int value = 0;
    for (char c : text.substr(at, length)) value = value * 10 + (c - '0');
    return value;
  };
  std::tm t{};
  t.tm_year = field(0, 4) - 1900;
  t.tm_mon = field(4, 2) - 1;
  t.tm_mday = field(6, 2);
  t.tm_hour = field(8, 2);
  t.tm_min = field(10, 2);
  t.tm_sec = field(12, 2);
  // timegm would carry a month 13 or a minute 61 into the next one; such a
  // time is a broken reply, not a date.
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
      t.tm_min > 59 || t.tm_sec > 60)
    return result;
  const int month = t.tm_mon;
  const std::time_t utc = ::timegm(&t);
  // A day past the month's end (February 30) moved into the next month.
  if (t.tm_mon != month) return result;
  result.kind = Kind::kValue;
  result.time = static_cast<std::int64_t>(utc);
  return result;
}

std::string LocalTimeText(std::int64_t utcSeconds) {
  const std::time_t when = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  char text[64] = {};
  if (!::localtime_r(&when, &local) ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
    return std::to_string(utcSeconds) + " s since 1970 (UTC)";
  return text;
}

}  // namespace trelvo
