// The protection each saved connection asks for. The profile file's records
// have no room for it, so it is kept beside that file, in the same folder
// with ".tls" added to its name: a text file readable by its owner only,
// one "MODE NAME" line per connection that is not plain, replaced as a
// whole (a temporary file renamed over it) whenever it changes. A name it
// does not list, and a line it cannot read, mean plain FTP.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine_interface/ftp_engine.h"

namespace trelvo {

// The profile file's name with ".tls" added.
std::string TlsModeFilePath();

// "plain", "explicit", "explicit-if-offered", "implicit".
std::string_view TlsModeKeyword(TlsMode mode);
std::optional<TlsMode> TlsModeFromKeyword(std::string_view keyword);

// The entries of a side file's text by connection name. Lines that are
// blank, comments ("#"), of an unknown mode, badly escaped or with a name no
// profile can have are skipped; a name listed twice takes its last line.
std::map<std::string, TlsMode> ParseTlsModes(std::string_view text);
// The file's text for `modes` (plain entries are left out).
std::string FormatTlsModes(const std::map<std::string, TlsMode>& modes);

// The stored mode of the named connection (plain when none is stored or the
// file cannot be read).
TlsMode StoredTlsMode(std::string_view name);
// Stores the mode of the named connection; plain removes its line. False
// (after a note on standard error) when the file could not be replaced.
bool StoreTlsMode(std::string_view name, TlsMode mode);

}  // namespace trelvo
