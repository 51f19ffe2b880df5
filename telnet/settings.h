// The library's settings, read once when it is loaded.
#pragma once

namespace qelnar {

struct Settings {
  int max_connections = 16;
  int timeout = 20;  // seconds
  int buffer_size = 1024;
  int debug_level = 0;
};

const Settings& settings();

// Command buffer sizes stay within 128..8192.
int clamp_buffer_size(int size);

}  // namespace qelnar
