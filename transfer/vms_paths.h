// Path forms the VMS servers need for files and folders of the current
// folder, e.g. from "DISK:[USER.SUB]".
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

// "FOO.TXT;3" -> "FOO.TXT": cut at the last ";", searching back to the
// second character (a ";" in the first place stays).
std::string CutVmsVersion(std::string_view name);

// Everything up to the last "[" of `folder` (searched back to its second
// character) followed by "[]": "DISK:[USER.SUB]" -> "DISK:[]". Without a
// "[" there: just "[]".
std::string VmsCurrentDirPrefix(std::string_view folder);

// Everything up to that "[", then "[." + name + "]": "DISK:[.NEW]".
std::string VmsSubfolderForm(std::string_view folder, std::string_view name);

// The remote path of a partial file to delete after a failed store:
// VmsCurrentDirPrefix(folder) + name + ";-1".
std::string VmsNewestVersionPath(std::string_view folder, std::string_view name);

}  // namespace trelvo
