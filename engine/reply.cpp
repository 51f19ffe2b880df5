#include "engine/reply.h"

#include <utility>

namespace trelvo::vossik {

int LeadingCode(std::string_view line) {
  if (line.size() < 3) return 0;
  for (int i = 0; i < 3; ++i)
    if (line[i] < '0' || line[i] > '9') return 0;
  if (line[0] < '1' || line[0] > '5') return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::set<std::string> ParseFeatures(std::string_view replyText) {
  std::set<std::string> features;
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
  bool ServerFeatures::*flag;
};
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
    if (line_.size() < kMaxLine) line_.push_back(c);
  }
}

void ReplyAssembler::finishLine() {
  std::string line;
  line.swap(line_);
  if (!line.empty() && line.back() == '\r') line.pop_back();

  const int code = LeadingCode(line);
  const char fourth = line.size() > 3 ? line[3] : ' ';
  if (openCode_ == 0) {
    if (code == 0) return;  // noise between replies
    text_ = line;
    if (fourth == '-') {
      openCode_ = code;
      return;
    }
    push(code);
    return;
  }

  if (text_.size() + 2 + line.size() <= kMaxReply) {
    text_ += "\r\n";
    text_ += line;
  }
  if (code == openCode_ && fourth == ' ') {
    push(openCode_);
    openCode_ = 0;
  }
}

void ReplyAssembler::push(int code) {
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

}  // namespace trelvo::vossik
