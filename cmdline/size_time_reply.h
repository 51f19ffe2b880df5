// The replies to SIZE and MDTM (RFC 3659), as `size` and `modtime` show them:
//   213 12345                  SIZE: the file's bytes
//   213 20261215073638         MDTM: its modification time, UTC
//   213 20261215073638.123     MDTM with fractions of a second (dropped)
//   550 notes.txt: No such file or directory      the file refused
//   500 Unknown command                             the command not offered
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trelvo {

struct SizeTimeReply {
  enum class Kind {
    kValue,       // 213 with a value that reads
    kNotOffered,  // 500 or 502: the server does not know the command
    kRefused,     // any other 4xx or 5xx: the server would not answer for this file
    kUnreadable,  // anything else, a 213 without a valid value included
  };
  Kind kind = Kind::kUnreadable;
  std::uint64_t size = 0;  // SIZE: bytes
  std::int64_t time = 0;   // MDTM: seconds since 1970-01-01 00:00:00 UTC
};

SizeTimeReply ReadSizeReply(std::string_view reply);
SizeTimeReply ReadModifyTimeReply(std::string_view reply);

// "2026-12-15 07:36:38": `utcSeconds` in the local time zone.
std::string LocalTimeText(std::int64_t utcSeconds);

}  // namespace trelvo
