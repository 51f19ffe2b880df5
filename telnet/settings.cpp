// Loading and unloading the library. The settings are read and the
// connection table allocated by a constructor function as the library is
// loaded, and the table is freed by a destructor function as it is unloaded;
// open connections are left as they are.
#include "telnet/settings.h"

#include "inifile/morquin.h"
#include "telnet/conn.h"
#include "telnet/debug_log.h"

namespace qelnar {
namespace {

Settings g_settings;
constexpr const char* kSection = "DLLS\\Oskir";

__attribute__((constructor)) void library_load() {
  g_settings.max_connections = read_setting(kSection, "MaxConnections", 16);
  // A dynamic library cannot refuse to load from here: a table that cannot
  // be allocated leaves no room, so every open fails with "table full".
  bool table_ok = conn_table_init(g_settings.max_connections);
  g_settings.timeout = read_setting(kSection, "Timeout", 20);
  g_settings.buffer_size = clamp_buffer_size(read_setting(kSection, "BufferSize", 1024));
  g_settings.debug_level = read_setting(kSection, "DebugLevel", 0);
  int log_size = read_setting(kSection, "DebugLogSize", Settings{}.debug_log_size);
  if (log_size > 0) g_settings.debug_log_size = log_size;
  set_last_error(0);
  if (!table_ok)
    tnet_log(1, 0, "library_load: no memory for %d connections\r\n", g_settings.max_connections);
}

__attribute__((destructor)) void library_unload() { conn_table_free(); }

}  // namespace

const Settings& settings() { return g_settings; }

int clamp_buffer_size(int size) {
  if (size <= 128) return 128;
  if (size >= 8192) return 8192;
  return size;
}

}  // namespace qelnar
