#include "profile/profile_tls.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "profile/profile_file.h"
#include "localfs/file_io.h"

namespace trelvo {

namespace {

constexpr std::array<std::pair<TlsMode, std::string_view>, 4> kKeywords{{
    {TlsMode::kPlain, "plain"},
    {TlsMode::kExplicit, "explicit"},
    {TlsMode::kExplicitIfOffered, "explicit-if-offered"},
    {TlsMode::kImplicit, "implicit"},
}};

constexpr std::string_view kHeader =
    "# Trelvo: the TLS mode of each saved connection; one not listed is plain FTP\n";

// A file much larger than any list of saved connections is read only this
// far (a damaged or hostile file must not take the memory).
constexpr std::size_t kMaxFileBytes = 1 << 20;

// The widest connection name a profile record holds.
constexpr std::size_t kMaxNameBytes = profile_field::kNameWidth - 1;

void Report(const char* what, const std::string& path) {
  std::fprintf(stderr, "trelvo: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Names are written with control characters and '%' as %XX, so that each
// entry stays on one line whatever the name holds.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%'; }

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (NeedsEscape(static_cast<unsigned char>(c))) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

// What the file holds now: nothing when it is missing; nothing either (after
// a note) when it cannot be read.
std::string ReadSideFile(const std::string& path, bool& failed) {
  failed = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) {
      Report("cannot open", path);
      failed = true;
    }
    return {};
  }
  std::string text;
  char buffer[4096];
  while (text.size() <= kMaxFileBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Report("read of", path);
      failed = true;
      text.clear();
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) Report("close of", path);
  if (text.size() > kMaxFileBytes) {
    // A line cut short could name another connection: end at a whole line.
    text.resize(kMaxFileBytes);
    const std::size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
  }
  return text;
}

// Replaces the file with `text` (removes it when `text` is empty): a reader
// sees the old file or the new one, never a part of either.
bool ReplaceSideFile(const std::string& path, const std::string& text) {
  if (text.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      Report("cannot remove", path);
      return false;
    }
    return true;
  }
  std::string temporary = path + ".XXXXXX";
  // mkstemp makes the file readable and writable by its owner only.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    Report("cannot create", temporary);
    return false;
  }
  bool ok = WriteAll(fd, text.data(), text.size());
  if (!ok) Report("write of", temporary);
  if (ok && ::fsync(fd) != 0) {
    Report("sync of", temporary);
    ok = false;
  }
  if (::close(fd) != 0) {
    Report("close of", temporary);
    ok = false;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    Report("cannot rename to", path);
    ok = false;
  }
  if (!ok && ::unlink(temporary.c_str()) != 0) Report("cannot remove", temporary);
  return ok;
}

}  // namespace

std::string TlsModeFilePath() { return ProfileFilePath() + ".tls"; }

std::string_view TlsModeKeyword(TlsMode mode) {
  for (const auto& [m, keyword] : kKeywords)
    if (m == mode) return keyword;
  return "plain";
}

std::optional<TlsMode> TlsModeFromKeyword(std::string_view keyword) {
  for (const auto& [mode, k] : kKeywords)
    if (k == keyword) return mode;
  return std::nullopt;
}

std::map<std::string, TlsMode> ParseTlsModes(std::string_view text) {
  std::map<std::string, TlsMode> modes;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A file edited elsewhere may end its lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    const std::optional<TlsMode> mode = TlsModeFromKeyword(line.substr(0, blank));
    const std::optional<std::string> name = Unescape(line.substr(blank + 1));
    if (!mode || !name || name->empty() || name->size() > kMaxNameBytes ||
        name->find('\0') != std::string::npos)
      continue;
    modes[*name] = *mode;
  }
  return modes;
}

std::string FormatTlsModes(const std::map<std::string, TlsMode>& modes) {
  std::string text;
  for (const auto& [name, mode] : modes) {
    if (mode == TlsMode::kPlain) continue;
    text += TlsModeKeyword(mode);
    text += ' ';
    for (const char c : name) {
      if (NeedsEscape(static_cast<unsigned char>(c))) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        text += escaped;
      } else {
        text += c;
      }
    }
    text += '\n';
  }
  return text.empty() ? text : std::string(kHeader) + text;
}

TlsMode StoredTlsMode(std::string_view name) {
  bool failed = false;
  const std::map<std::string, TlsMode> modes =
      ParseTlsModes(ReadSideFile(TlsModeFilePath(), failed));
  const auto it = modes.find(std::string(name));
  return it == modes.end() ? TlsMode::kPlain : it->second;
}

bool StoreTlsMode(std::string_view name, TlsMode mode) {
  const std::string path = TlsModeFilePath();
  bool failed = false;
  const std::string before = ReadSideFile(path, failed);
  // An unreadable file is left alone rather than replaced by one that has
  // lost its other entries.
  if (failed) return false;
  std::map<std::string, TlsMode> modes = ParseTlsModes(before);
  const auto it = modes.find(std::string(name));
  const TlsMode old = it == modes.end() ? TlsMode::kPlain : it->second;
  if (old == mode) return true;
  if (mode == TlsMode::kPlain)
    modes.erase(it);
  else
    modes[std::string(name)] = mode;
  return ReplaceSideFile(path, FormatTlsModes(modes));
}

}  // namespace trelvo
