/*
 * Answers read_setting by finding the settings file, opening it afresh on every call and passing
 * the stream to FindSetting; a null argument, no path or an unreadable file gives def.
 */
#include "inifile/morquin.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "inifile/settings_file.h"

extern "C" int read_setting(const char* section, const char* key, int def) {
  if (!section || !key) return def;
  std::string path = morquin::SettingsPath();
  if (path.empty()) return def;
  // Cleared so the check below reports only this open's failure.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // No file simply means every setting takes its default.
    if (errno != 0 && errno != ENOENT && errno != ENOTDIR)
      std::fprintf(stderr, "Morquin: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return def;
  }
  return morquin::FindSetting(in, section, key).value_or(def);
}
