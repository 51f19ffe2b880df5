// FTP replies: assembling complete (possibly multi-line) replies from the
// bytes of the control connection, and the five reply classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine_interface/ftp_engine.h"

namespace trelvo::vossik {

// The first digit of a reply code.
enum class ReplyClass {
  kPreliminary = 1,   // 1yz: more replies follow for this command
  kCompletion = 2,    // 2yz: done
  kIntermediate = 3,  // 3yz: the server wants another command (PASS, ACCT, RNTO)
  kTransient = 4,     // 4yz: failed, may work later
  kPermanent = 5,     // 5yz: failed
};

constexpr ReplyClass ClassOf(int code) { return static_cast<ReplyClass>(code / 100); }

struct FtpReply {
  int code = 0;      // 100..599; never 0, 3 or -3, which mean other things to callers
  std::string text;  // every line of the reply joined by CR LF, no final line end
};

// Collects bytes and yields complete replies. A reply is one line "ddd text"
// or lines from "ddd-text" up to the line that starts with the same code and
// a blank (or is the code alone). Lines outside a reply that do not start
// with a valid code are dropped. Lines and replies beyond the limits are cut
// (the rest is consumed and dropped), so a hostile server cannot grow memory.
// More complete replies than any command is owed are not queued: the
// assembler reports the overflow, and the connection is dropped.
class ReplyAssembler {
 public:
  static constexpr std::size_t kMaxLine = 8 * 1024;
  static constexpr std::size_t kMaxReply = 64 * 1024;
  static constexpr std::size_t kMaxQueued = 64;

  void feed(std::string_view bytes);
  // Moves the oldest complete reply into `out`; false when there is none.
  bool next(FtpReply& out);
  bool hasReply() const { return !ready_.empty(); }
  // More than kMaxQueued replies were waiting at once; the rest were dropped.
  bool overflowed() const { return overflowed_; }
  // Drops every partial and complete reply (a fresh start after a time-out).
  void clear();

 private:
  void finishLine();
  void push(int code);

  std::string line_;
  int openCode_ = 0;  // code of a multi-line reply in progress, 0 when none
  std::string text_;
  std::deque<FtpReply> ready_;
  bool overflowed_ = false;
};

// A valid reply code at the start of `line` (three digits, the first 1..5),
// or 0.
int LeadingCode(std::string_view line);

// The features a FEAT reply lists (RFC 2389): the first word of each line
// between its first and its last, upper-cased ("UTF8", "MDTM", "SSCN").
// A one-line reply lists none.
std::set<std::string> ParseFeatures(std::string_view replyText);

// The capabilities a FEAT reply offers, as the program reads them: MLST
// (and with it MLSD) and its facts, SIZE, MDTM, MFMT, REST STREAM, UTF8,
// EPSV and TVFS. Keywords are read in any case; a reply other than 211
// offers nothing (`asked` false).
ServerFeatures ParseServerFeatures(int code, std::string_view replyText);

// One line for the trace naming what FEAT offered ("Server features: MLST
// (type*;size*;modify*;) SIZE MDTM REST STREAM UTF8"), or saying that
// nothing was.
std::string DescribeFeatures(const ServerFeatures& f);

// The argument of OPTS MLST that asks for the facts the program reads
// (type, size, modify, perm, UNIX.mode) among those `offeredFacts` (the
// MLST line of FEAT) names, spelled as the server spells them
// ("type;size;modify;"); empty when it names none of them.
std::string MlstFactsToAsk(std::string_view offeredFacts);

// The size in a SIZE reply (RFC 3659: "213 8388608"); nothing when the
// reply is another or its number is not a plain decimal one.
std::optional<std::uint64_t> ParseSizeReply(const FtpReply& reply);

// The time in an MDTM reply (RFC 3659: "213 20261215084500" or with a
// fraction, ".123", dropped), in seconds since 1970 UTC; nothing when the
// reply is another or its time is not a valid one.
std::optional<std::int64_t> ParseTimeReply(const FtpReply& reply);
// A time as MDTM and MFMT write it: "YYYYMMDDHHMMSS" in UTC.
std::string FormatFtpTime(std::int64_t utcSeconds);

}  // namespace trelvo::vossik
