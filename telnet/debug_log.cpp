#include "telnet/debug_log.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "telnet/settings.h"

namespace qelnar {
namespace {

// Connections on several threads write to the one log: a message (a whole
// dump) is formatted and written under this mutex, which also guards the
// path and the size bound's state below.
std::mutex g_log_mutex;

constexpr size_t kMessageSize = 1024;
constexpr int kDumpColumns = 16;
constexpr int kDumpTextColumn = 51;

char g_message[kMessageSize];

enum class PathState { Unknown, Known, Off };
PathState g_path_state = PathState::Unknown;
std::string g_path;

// Creates each missing folder of `dir` (owner-only).
bool make_dirs(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Worked out on the first message; when it cannot be had, logging stays off.
const char* log_path() {
  if (g_path_state == PathState::Unknown) {
    g_path_state = PathState::Off;
    const char* over = getenv("QELNAR_DEBUG_LOG");
    if (over != nullptr && *over != '\0') {
      g_path = over;
      g_path_state = PathState::Known;
    } else {
      std::string dir;
      const char* state = getenv("XDG_STATE_HOME");
      const char* home = getenv("HOME");
      if (state != nullptr && state[0] == '/')
        dir = state;
      else if (home != nullptr && home[0] == '/')
        dir = std::string(home) + "/.local/state";
      if (!dir.empty()) {
        dir += "/Qelnar";
        if (make_dirs(dir)) {
          g_path = dir + "/Qelnar.DBG";
          g_path_state = PathState::Known;
        }
      }
    }
  }
  return g_path_state == PathState::Known ? g_path.c_str() : nullptr;
}

// Set once the log has reached its size bound: later messages are dropped
// without touching the file.
bool g_log_full = false;
char g_full_note[128];

// Whether the message still fits the size bound. When it does not, the
// message is replaced by a note that ends the log, and the log is full.
bool within_bound(const struct stat& st, const char** text, size_t* length) {
  // Only a regular file fills a disk (the log may be a terminal or a pipe).
  if (!S_ISREG(st.st_mode)) return true;
  const int64_t limit = static_cast<int64_t>(settings().debug_log_size) * 1024;
  int note = snprintf(
      g_full_note, sizeof g_full_note,
      "tnet_log: the debug log reached its size limit of %d KB; later messages are dropped\r\n",
      settings().debug_log_size);
  if (st.st_size + static_cast<int64_t>(*length) + note <= limit) return true;
  g_log_full = true;
  if (st.st_size + note > limit) return false;
  *text = g_full_note;
  *length = static_cast<size_t>(note);
  return true;
}

void write_text(const char* text, size_t length) {
  if (g_log_full) return;
  const char* path = log_path();
  if (path == nullptr) return;
  int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;  // the log never reports its own failures
  // The log shows user names and listings: owner-only, also when the file
  // was made before with a wider mode. A log that cannot be made owner-only
  // (someone else's file) gets nothing.
  struct stat st {};
  if (fstat(fd, &st) != 0 ||
      (S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0)) {
    close(fd);
    return;
  }
  if (!within_bound(st, &text, &length)) length = 0;
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text += n;
    length -= static_cast<size_t>(n);
  }
  close(fd);
}

// Caller holds g_log_mutex.
void write_message(uintptr_t handle, const char* format, va_list args) {
  int used = 0;
  if (handle != 0)
    used = snprintf(g_message, kMessageSize, "[%#lx] ", static_cast<unsigned long>(handle));
  vsnprintf(g_message + used, kMessageSize - static_cast<size_t>(used), format, args);
  write_text(g_message, strlen(g_message));
}

void write_plain(const char* format, ...) __attribute__((format(printf, 1, 2)));
void write_plain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(0, format, args);
  va_end(args);
}

}  // namespace

bool log_enabled(int level) { return level <= settings().debug_level; }

void tnet_log(int level, uintptr_t handle, const char* format, ...) {
  if (!log_enabled(level)) return;
  std::lock_guard lock(g_log_mutex);
  va_list args;
  va_start(args, format);
  write_message(handle, format, args);
  va_end(args);
}

void tnet_dump(int level, const unsigned char* bytes, int count) {
  if (!log_enabled(level)) return;
  std::lock_guard lock(g_log_mutex);
  write_plain("\r\n");
  for (int start = 0; start < count; start += kDumpColumns) {
    int n = count - start < kDumpColumns ? count - start : kDumpColumns;
    char line[80];
    memset(line, ' ', sizeof line);
    for (int i = 0; i < n; ++i) {
      unsigned char b = bytes[start + i];
      char hex[4];
      snprintf(hex, sizeof hex, "%02x ", b);
      memcpy(line + 3 * i, hex, 3);
      line[kDumpTextColumn + i] = isprint(b) ? static_cast<char>(b) : '.';
    }
    memcpy(line + kDumpTextColumn + n, "\r\n", 3);
    write_plain("%s", line);
  }
  write_plain("\r\n");
}

}  // namespace qelnar
