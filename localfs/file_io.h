// Whole writes and reads of local files, owner-only files and file times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trelvo {

// Writes all of `data`, retrying on EINTR; false on any failure (errno
// kept; a write that takes nothing sets ENOSPC).
bool WriteAll(int fd, const char* data, std::size_t size);
// One read, retried on EINTR; -1 on failure.
long ReadSome(int fd, char* data, std::size_t size);

// Opens `path` for writing, made with mode 0600 when it is new: `flags` are
// added to O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW (a planted link is
// never written through). -1 on failure, errno kept.
int CreateOwnerOnly(const std::string& path, int flags);

// Sets the modification (and access) time of the file at `path` to
// `utcSeconds` since 1970; false on failure, errno kept.
bool SetFileTime(const std::string& path, std::int64_t utcSeconds);
// The modification time of the file at `path`, in seconds since 1970 UTC.
std::optional<std::int64_t> FileTime(const std::string& path);

}  // namespace trelvo
