// The library's settings, read once when it is loaded.
#pragma once

namespace qelnar {

struct Settings {
  int max_connections = 16;
  int timeout = 20;  // seconds
  int buffer_size = 1024;
  int debug_level = 0;
  // Kilobytes the debug log may reach; what would go beyond is dropped, so
  // that no peer can fill the disk through it. Values below 1 take the default.
  int debug_log_size = 10240;
};

const Settings& settings();

// Command buffer sizes stay within 128..8192.
int clamp_buffer_size(int size);

}  // namespace qelnar
