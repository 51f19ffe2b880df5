// Local file-system helpers of the transfers: which names may become local
// files, free space, read-only files, and whole reads and writes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "localfs/beside_file.h"
#include "localfs/file_io.h"

namespace trelvo {

// A name that can only ever make a file inside the target folder: no
// character of the invalid set, not empty, not "." or "..", no control
// character (NUL, newline, ESC, C1) and no bidirectional override.
bool IsPlainLocalName(std::string_view name);

// Free bytes for an unprivileged user of the file system holding `folder`
// (ProgramSeams::freeBytes when set, else statvfs); nothing on failure.
std::optional<std::uint64_t> FreeBytes(const std::string& folder);
// The space check before a download or local copy: false when the free
// bytes are not above size + 1024.
bool EnoughFreeSpace(std::uint64_t freeBytes, std::uint64_t size);

// The local file's read-only attribute: nobody may write it by its mode, or
// the user may not write it.
bool IsReadOnlyFile(const std::string& path, const struct stat& st);

// The folder part of `path` including its last "/" ("" when it has none).
std::string FolderOf(std::string_view path);

// The staging file of indirect copies (see ProgramSeams::stagingPath).
std::string StagingFilePath();

}  // namespace trelvo
