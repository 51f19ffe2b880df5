#include <stdlib.h>

#include "telnet/conn.h"

namespace qelnar {
namespace {

int g_last_error = 0;
tnet_conn** g_conn_arr = nullptr;
int g_conn_count = 0;
tnet_handle g_handle_counter = 0;

}  // namespace

void set_last_error(int value) { g_last_error = value; }
int last_error() { return g_last_error; }

bool conn_table_init(int max_connections) {
  if (max_connections <= 0) {
    g_conn_count = 0;
    return true;
  }
  g_conn_arr =
      static_cast<tnet_conn**>(calloc(static_cast<size_t>(max_connections), sizeof(tnet_conn*)));
  if (g_conn_arr == nullptr) return false;
  g_conn_count = max_connections;
  return true;
}

void conn_table_free() {
  free(g_conn_arr);
  g_conn_arr = nullptr;
  g_conn_count = 0;
}

bool insrt_conn_arr(tnet_conn* conn) {
  for (int i = 0; i < g_conn_count; ++i) {
    if (g_conn_arr[i] == nullptr || g_conn_arr[i]->socket == conn->socket) {
      g_conn_arr[i] = conn;
      return true;
    }
  }
  return false;
}

int find_conn_arr(int socket) {
  for (int i = 0; i < g_conn_count; ++i) {
    if (g_conn_arr[i] != nullptr && g_conn_arr[i]->socket == socket) return i;
  }
  return -1;
}

void del_conn_arr(int socket) {
  int i = find_conn_arr(socket);
  if (i >= 0) g_conn_arr[i] = nullptr;
}

int check_handle(tnet_handle handle) {
  if (handle == 0) return -1;
  for (int i = 0; i < g_conn_count; ++i) {
    if (g_conn_arr[i] != nullptr && g_conn_arr[i]->handle == handle) return i;
  }
  return -1;
}

tnet_conn* conn_at(int index) { return g_conn_arr[index]; }

tnet_handle next_handle() { return ++g_handle_counter; }

tnet_conn* lookup(tnet_handle handle) {
  int i = check_handle(handle);
  if (i < 0) {
    set_last_error(-1);
    return nullptr;
  }
  return g_conn_arr[i];
}

}  // namespace qelnar

extern "C" int tnet_error(void) { return qelnar::last_error(); }
