/*
 * Reads a netrc text into entries and picks the login for a host. Tokens walks the text once,
 * passing blanks, comment lines and macro bodies, and ParseNetrc turns its words into entries,
 * filling login, password and account of the latest machine or default entry. LookUpNetrc reads
 * the file from disk and parses it. It then refuses a file that holds a password when others may
 * reach it or another user owns it, and only after that asks FindNetrcEntry for the host. Any
 * parse error empties the entries, so a broken file yields no login at all.
 */
#include "cmdline/netrc.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace trelvo {

namespace {

// Form feed counts as a blank but a vertical tab does not; CR being a blank lets CR LF files parse
// like LF ones.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A to Z are folded, so "FTP.Example.ORG" equals "ftp.example.org", but bytes
    // beyond ASCII must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Splits the text into tokens, skipping comment lines and macro bodies.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next token; nothing at the end of the text or after an error.
  std::optional<std::string> next() {
    // Loops so that several comment lines in a row are all passed before a token is read.
    for (;;) {
      while (pos_ < text_.size() && IsBlank(text_[pos_])) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      // A "#" is a comment only when nothing but blanks and tabs precede it on its line; a "#"
      // after a word on the same line, or inside a word, is ordinary text.
      if (text_[pos_] == '#' && atLineStart()) {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    std::string token;
    // An unquoted word runs to the next blank, so a quote inside it is kept as a plain character.
    if (text_[pos_] != '"') {
      while (pos_ < text_.size() && !IsBlank(text_[pos_])) token += text_[pos_++];
      return token;
    }
    // Remembered so that an unclosed quote reports the line it opened on, not the last line of the
    // text.
    const int opened = line_;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return token;
      }
      if (c == '\n') ++line_;
      // After a backslash, n, r and t become controls, and any other character, such as a quote or
      // a backslash, is taken literally.
      if (c == '\\' && pos_ + 1 < text_.size()) {
        c = text_[++pos_];
        if (c == 'n')
          c = '\n';
        else if (c == 'r')
          c = '\r';
        else if (c == 't')
          c = '\t';
      }
      token += c;
    }
    error_ = "a quoted word is not closed (line " + std::to_string(opened) + ")";
    return std::nullopt;
  }

  // A macro's body: the rest of its "macdef NAME" line, then every line up
  // to the first empty one.
  void skipMacro() {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    while (pos_ < text_.size()) {
      ++pos_;  // the line end
      ++line_;
      // An empty line is a bare LF or CR LF; on return pos_ is on that line's end, which next()
      // then passes as a blank.
      if (pos_ >= text_.size() || text_[pos_] == '\n' ||
          (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n'))
        return;
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }
  }

  int line() const { return line_; }
  const std::string& error() const { return error_; }

 private:
  bool atLineStart() const {
    std::size_t i = pos_;
    while (i > 0 && (text_[i - 1] == ' ' || text_[i - 1] == '\t')) --i;
    return i == 0 || text_[i - 1] == '\n';
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace

NetrcFile ParseNetrc(std::string_view text) {
  NetrcFile file;
  Tokens tokens(text);
  // Points at the last entry pushed; it is reset right after the only push_back, so a reallocation
  // never leaves it dangling.
  NetrcEntry* current = nullptr;
  auto fail = [&](std::string why) {
    file.entries.clear();
    file.error = std::move(why);
    return file;
  };
  // The word after an unknown keyword is read as a token of its own, so a value spelled "machine"
  // would start an entry.
  while (auto token = tokens.next()) {
    if (*token == "machine" || *token == "default") {
      NetrcEntry entry;
      entry.isDefault = *token == "default";
      if (!entry.isDefault) {
        auto name = tokens.next();
        if (!name) {
          // A quote error leaves the loop so that the check after it reports the quote rather than
          // a missing name.
          if (!tokens.error().empty()) break;
          return fail("\"machine\" has no name (line " + std::to_string(tokens.line()) + ")");
        }
        entry.machine = *name;
      }
      file.entries.push_back(std::move(entry));
      current = &file.entries.back();
    } else if (*token == "macdef") {
      // The macro's name is on its line; the body follows.
      tokens.skipMacro();
    } else if (*token == "login" || *token == "password" || *token == "account") {
      std::string keyword = *token;
      auto value = tokens.next();
      if (!value) {
        if (!tokens.error().empty()) break;
        return fail("\"" + keyword + "\" has no value (line " + std::to_string(tokens.line()) +
                    ")");
      }
      // The value is read first, so a trailing "login" with nothing after it reports a missing
      // value even before any machine.
      if (!current)
        return fail("\"" + keyword + "\" before any machine (line " +
                    std::to_string(tokens.line()) + ")");
      if (keyword == "login")
        current->login = *value;
      else if (keyword == "password")
        current->password = *value;
      else
        current->account = *value;
    }
    // Other words (keywords of other programs) are passed over, as curl does.
  }
  if (!tokens.error().empty()) return fail(tokens.error());
  return file;
}

std::optional<NetrcEntry> FindNetrcEntry(const NetrcFile& file, std::string_view host) {
  for (const NetrcEntry& entry : file.entries) {
    // Entries are tried in file order and a copy of the first hit is returned, so a default placed
    // before a matching machine wins.
    if (entry.isDefault || EqualIgnoringCase(entry.machine, host)) return entry;
  }
  return std::nullopt;
}

NetrcLookup LookUpNetrc(const std::string& path, std::string_view host, uid_t owner) {
  NetrcLookup found;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is silent; any other open failure, such as EACCES, becomes the problem.
    if (errno != ENOENT) found.problem = path + ": " + std::strerror(errno);
    return found;
  }
  struct stat st {};
  std::string text;
  bool readOk = ::fstat(fd, &st) == 0;
  if (readOk) {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      // EINTR retries the read; end of file or any other error ends the loop.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readOk = false;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int readErrno = errno;
  // A close failure counts only when reading succeeded, so a read error keeps its own errno for
  // the message.
  if (::close(fd) != 0 && readOk) {
    readOk = false;
    readErrno = errno;
  }
  if (!readOk) {
    found.problem = path + ": " + std::strerror(readErrno);
    return found;
  }
  NetrcFile file = ParseNetrc(text);
  if (!file.error.empty()) {
    found.problem = path + " is not used: " + file.error;
    return found;
  }
  bool holdsPassword = false;
  // A password in any entry counts, even one for another host.
  for (const NetrcEntry& entry : file.entries) holdsPassword = holdsPassword || entry.password;
  // Any group or other bit refuses the file: 0644 leaves 044 and fails, 0600 leaves 0 and passes.
  // fstat describes the file actually opened, so a symlink's target is what is checked.
  if (holdsPassword && (st.st_mode & 077) != 0) {
    found.problem = path +
                    " is not used: it holds a password and others may read or write it "
                    "(chmod 600 it)";
    return found;
  }
  if (holdsPassword && st.st_uid != owner) {
    found.problem = path + " is not used: it holds a password and is not owned by you";
    return found;
  }
  found.entry = FindNetrcEntry(file, host);
  return found;
}

std::string NetrcPath() {
  const char* home = std::getenv("HOME");
  // An empty HOME is treated like an unset one; with no passwd home either, the result is
  // "/.netrc".
  if (!home || !*home) {
    const struct passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  return std::string(home ? home : "") + "/.netrc";
}

}  // namespace trelvo
