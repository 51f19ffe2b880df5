// The ~/.netrc file as BSD ftp and curl read it: logins for the hosts a
// user connects to, used by trelvo-cli when no user name is given.
//
//   machine ftp.example.org login alice password "s3cret word" account dept
//   macdef init          (a macro: its lines are skipped up to an empty line)
//   default login anonymous password guest@
//
// Tokens are separated by blanks, tabs and line ends; a token in double
// quotes may hold blanks, with \" \\ \n \r \t escapes. A line whose first
// character that is not blank is "#" is a comment. "default" matches any
// host and, being meant as the last entry, ends the search: entries after it
// are never reached.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

struct NetrcEntry {
  bool isDefault = false;
  std::string machine;
  std::optional<std::string> login;
  std::optional<std::string> password;
  std::optional<std::string> account;
};

struct NetrcFile {
  std::vector<NetrcEntry> entries;  // in file order
  std::string error;                // set: the file is not used at all
};

NetrcFile ParseNetrc(std::string_view text);

// The first entry whose machine is `host` (letter case ignored), or the
// default entry when it comes first.
std::optional<NetrcEntry> FindNetrcEntry(const NetrcFile& file, std::string_view host);

// What looking a host up in a file on disk found.
struct NetrcLookup {
  std::optional<NetrcEntry> entry;
  std::string problem;  // why the file is not used (empty when it was, or is absent)
};

// Reads the file at `path` and looks `host` up. A missing file is no
// problem. A file that holds a password is refused when its group or others
// may read or write it, or when it is not owned by `owner`: then nothing is
// used and `problem` says why.
NetrcLookup LookUpNetrc(const std::string& path, std::string_view host, uid_t owner);

// $HOME/.netrc (the password database's home when HOME is not set).
std::string NetrcPath();

}  // namespace trelvo
