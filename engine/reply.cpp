/*
 * Reads FTP control replies. ReplyAssembler turns bytes into lines, groups a multi-line reply
 * under its opening code and queues complete replies for next(). Free functions then read
 * particular replies: FEAT's feature lines, SIZE's number and MDTM's time. FormatFtpTime writes
 * MDTM's form back. Both date routines count days from 1970-01-01 in the proleptic Gregorian
 * calendar, so no local time zone takes part.
 */
#include "engine/reply.h"

#include <utility>
#include <cstdio>

namespace trelvo::vossik {

int LeadingCode(std::string_view line) {
  if (line.size() < 3) return 0;
  for (int i = 0; i < 3; ++i)
    if (line[i] < '0' || line[i] > '9') return 0;
  // Three digits whose first is outside 1..5, such as "650", are not a code. A result of 0
  // therefore marks no code.
  if (line[0] < '1' || line[0] > '5') return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::set<std::string> ParseFeatures(std::string_view replyText) {
  std::set<std::string> features;
  // Starting at the first LF skips the opening "211-" line. Each body line then runs from one LF
  // to the next.
  std::size_t start = replyText.find('\n');
  while (start != std::string_view::npos) {
    const std::size_t end = replyText.find('\n', start + 1);
    // The last line ("211 End") closes the reply and lists nothing.
    if (end == std::string_view::npos) break;
    std::string_view line = replyText.substr(start + 1, end - start - 1);
    start = end;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    std::string word(line.substr(0, line.find_first_of(" \t\r")));
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    features.insert(std::move(word));
  }
  return features;
}

namespace {

std::string_view Trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A FEAT line's keyword, the argument it must carry (in any case; empty:
// any), and the capability it offers.
struct FeatureRow {
  std::string_view keyword;
  std::string_view argument;
  // A pointer to member, so one table row can set the matching bool of any ServerFeatures.
  bool ServerFeatures::*flag;
};
// MLST and MLSD both set mlst. REST counts only when its first argument word is STREAM in any
// case, so a bare "REST" line sets nothing.
constexpr FeatureRow kFeatureRows[] = {
    {"MLST", "", &ServerFeatures::mlst}, {"MLSD", "", &ServerFeatures::mlst},
    {"SIZE", "", &ServerFeatures::size}, {"MDTM", "", &ServerFeatures::mdtm},
    {"MFMT", "", &ServerFeatures::mfmt}, {"REST", "STREAM", &ServerFeatures::restStream},
    {"UTF8", "", &ServerFeatures::utf8}, {"EPSV", "", &ServerFeatures::epsv},
    {"TVFS", "", &ServerFeatures::tvfs},
};

}  // namespace

ServerFeatures ParseServerFeatures(int code, std::string_view replyText) {
  ServerFeatures f;
  if (code != 211) return f;
  f.asked = true;
  std::size_t start = replyText.find('\n');
  while (start != std::string_view::npos) {
    const std::size_t end = replyText.find('\n', start + 1);
    if (end == std::string_view::npos) break;  // the closing "211 End"
    const std::string_view line = Trimmed(replyText.substr(start + 1, end - start - 1));
    start = end;
    // With no blank, substr(0, npos) takes the whole line as the keyword, and the argument stays
    // empty.
    const std::size_t blank = line.find_first_of(" \t");
    const std::string keyword = Upper(line.substr(0, blank));
    const std::string_view argument =
        blank == std::string_view::npos ? std::string_view() : Trimmed(line.substr(blank));
    for (const FeatureRow& row : kFeatureRows) {
      if (keyword != row.keyword) continue;
      if (!row.argument.empty() &&
          Upper(argument.substr(0, argument.find_first_of(" \t"))) != row.argument)
        continue;
      f.*row.flag = true;
      // The MLST line's argument is its fact list, such as "type*;size*;modify*;", which
      // MlstFactsToAsk reads later.
      if (keyword == "MLST") f.mlstFacts = argument;
    }
  }
  return f;
}

std::string DescribeFeatures(const ServerFeatures& f) {
  if (!f.asked) return "The server does not answer FEAT: only basic commands are used";
  std::string text = "Server features:";
  if (f.mlst) text += f.mlstFacts.empty() ? " MLST" : " MLST (" + f.mlstFacts + ")";
  const std::pair<bool, const char*> rest[] = {
      {f.size, " SIZE"}, {f.mdtm, " MDTM"}, {f.mfmt, " MFMT"}, {f.restStream, " REST STREAM"},
      {f.utf8, " UTF8"}, {f.epsv, " EPSV"}, {f.tvfs, " TVFS"}};
  // mlst is listed before the loop, so it counts toward any.
  bool any = f.mlst;
  for (const auto& [offered, name] : rest) {
    if (!offered) continue;
    text += name;
    any = true;
  }
  if (!any) text += " none of MLST, SIZE, MDTM, MFMT, REST STREAM, UTF8, EPSV, TVFS";
  return text;
}

std::string MlstFactsToAsk(std::string_view offeredFacts) {
  constexpr std::string_view kUsed[] = {"TYPE", "SIZE", "MODIFY", "PERM", "UNIX.MODE"};
  std::string ask;
  while (!offeredFacts.empty()) {
    const std::size_t semicolon = offeredFacts.find(';');
    std::string_view fact = Trimmed(offeredFacts.substr(0, semicolon));
    offeredFacts = semicolon == std::string_view::npos ? std::string_view()
                                                       : offeredFacts.substr(semicolon + 1);
    // A trailing '*' is dropped before matching. For example, "Size*" is asked for as "Size;",
    // keeping the server's own case.
    if (!fact.empty() && fact.back() == '*') fact.remove_suffix(1);
    const std::string upper = Upper(fact);
    for (std::string_view used : kUsed)
      if (upper == used) ask.append(fact).append(";");
  }
  return ask;
}

void ReplyAssembler::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      finishLine();
      continue;
    }
    // Bytes past kMaxLine are consumed but not kept, so an endless line is cut while reading goes
    // on.
    if (line_.size() < kMaxLine) line_.push_back(c);
  }
}

void ReplyAssembler::finishLine() {
  std::string line;
  line.swap(line_);
  if (!line.empty() && line.back() == '\r') line.pop_back();

  const int code = LeadingCode(line);
  // A line that is only the code takes a blank as its fourth character, so it closes a reply like
  // "ddd text".
  const char fourth = line.size() > 3 ? line[3] : ' ';
  if (openCode_ == 0) {
    // Between replies, a line without a valid code is dropped. A '-' after the code opens a
    // multi-line reply; anything else completes a one-line reply.
    if (code == 0) return;  // noise between replies
    text_ = line;
    if (fourth == '-') {
      openCode_ = code;
      return;
    }
    push(code);
    return;
  }

  // Lines beyond kMaxReply are left out of the text but are still checked for the closing code, so
  // the reply still ends.
  if (text_.size() + 2 + line.size() <= kMaxReply) {
    text_ += "\r\n";
    text_ += line;
  }
  // Only the opening code followed by a blank closes the reply. After "211-Features", inner lines
  // such as "211-x" or "213 y" stay text, and "211 End" ends it.
  if (code == openCode_ && fourth == ' ') {
    push(openCode_);
    openCode_ = 0;
  }
}

void ReplyAssembler::push(int code) {
  // With the queue full, the reply is dropped and overflowed_ is set. text_ is cleared in either
  // case, so the next reply starts empty.
  if (ready_.size() < kMaxQueued)
    ready_.push_back(FtpReply{code, std::move(text_)});
  else
    overflowed_ = true;
  text_.clear();
}

bool ReplyAssembler::next(FtpReply& out) {
  if (ready_.empty()) return false;
  out = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

void ReplyAssembler::clear() {
  line_.clear();
  openCode_ = 0;
  text_.clear();
  ready_.clear();
  overflowed_ = false;
}

std::optional<std::uint64_t> ParseSizeReply(const FtpReply& reply) {
  // The text must be the code, a blank, then digits. Trailing blanks are trimmed before the digits
  // are read.
  if (reply.code != 213 || reply.text.size() < 5 || reply.text[3] != ' ') return std::nullopt;
  std::string_view digits = std::string_view(reply.text).substr(4);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  // 19 digits always fit; a size beyond that is no size.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<std::int64_t> ParseTimeReply(const FtpReply& reply) {
  if (reply.code != 213 || reply.text.size() < 18 || reply.text[3] != ' ') return std::nullopt;
  std::string_view text = std::string_view(reply.text).substr(4);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  // Exactly 14 digits must come before any dot. A fraction must be non-empty and all digits, and
  // is then ignored.
  if (whole.size() != 14) return std::nullopt;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
  }
  int fields[6];
  // The year takes four digits, then month, day, hour, minute and second two each.
  // "19700101000000" gives 1970, 1, 1, 0, 0, 0.
  static constexpr int kWidths[6] = {4, 2, 2, 2, 2, 2};
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    int value = 0;
    for (int k = 0; k < kWidths[i]; ++k, ++at) {
      const char c = whole[at];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    fields[i] = value;
  }
  const int year = fields[0], month = fields[1], day = fields[2];
  // A year below 1970 is refused, so y stays positive and integer division rounds down. Seconds up
  // to 60 pass.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || fields[3] > 23 ||
      fields[4] > 59 || fields[5] > 60)
    return std::nullopt;
  // Days since 1970-01-01 of a proleptic Gregorian date (civil-from-days
  // inverted), so that no time zone of this machine takes part.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  // Months count from March (mp 0), putting February last. For 1970-01-01: y 1969, era 4, yoe 369,
  // mp 10, doy 306, doe 135080, and 4*146097+135080-719468 gives day 0.
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + fields[3] * 3600 + fields[4] * 60 + fields[5];
}

std::string FormatFtpTime(std::int64_t utcSeconds) {
  // Division truncates toward zero, so a negative remainder is moved into 0..86399 and the day
  // lowered by one. For example, -1 becomes day -1 at 86399 seconds.
  std::int64_t days = utcSeconds / 86400;
  std::int64_t rest = utcSeconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  // Civil date of a day count since 1970-01-01.
  const std::int64_t z = days + 719468;
  // Rounds down by 400-year eras of 146097 days, also when z is negative.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Year of the era, corrected for the 4-, 100- and 400-year leap rules. Day 0 gives z 719468, doe
  // 135080, yoe 369, doy 306 and mp 10, so month 1, day 1, year 369+1600+1 = 1970.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[128];  // room for any int64 fields, so nothing is cut
  std::snprintf(text, sizeof text, "%04lld%02lld%02lld%02lld%02lld%02lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

}  // namespace trelvo::vossik
