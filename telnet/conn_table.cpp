// Connections of several threads (each thread its own) share the table, so
// every look at it holds one mutex. A record itself is used only by the
// thread that opened it, and the last error, like errno, is the calling
// thread's own.
#include <stdlib.h>

#include <atomic>
#include <mutex>

#include "telnet/conn.h"

namespace qelnar {
namespace {

// Being thread_local, a failure on one thread never overwrites the error another thread is about
// to read.
thread_local int g_last_error = 0;
std::mutex g_table_mutex;
tnet_conn** g_conn_arr = nullptr;
int g_conn_count = 0;
// Atomic so next_handle needs no table lock; pre-incrementing from 0 makes the first handle 1,
// keeping 0 free to mean invalid.
std::atomic<tnet_handle> g_handle_counter{0};

int find_locked(int socket) {
  for (int i = 0; i < g_conn_count; ++i) {
    if (g_conn_arr[i] != nullptr && g_conn_arr[i]->socket == socket) return i;
  }
  return -1;
}

int check_locked(tnet_handle handle) {
  // No handle is ever 0, so it is rejected without a scan.
  if (handle == 0) return -1;
  for (int i = 0; i < g_conn_count; ++i) {
    if (g_conn_arr[i] != nullptr && g_conn_arr[i]->handle == handle) return i;
  }
  return -1;
}

}  // namespace

void set_last_error(int value) { g_last_error = value; }
int last_error() { return g_last_error; }

bool conn_table_init(int max_connections) {
  std::lock_guard lock(g_table_mutex);
  // A size of zero or less leaves an empty table, so every insert then fails and every lookup
  // finds nothing.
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
  std::lock_guard lock(g_table_mutex);
  free(g_conn_arr);
  g_conn_arr = nullptr;
  g_conn_count = 0;
}

bool insrt_conn_arr(tnet_conn* conn) {
  std::lock_guard lock(g_table_mutex);
  for (int i = 0; i < g_conn_count; ++i) {
    // A slot whose record is on the same socket is taken over, so a reused descriptor replaces its
    // stale record rather than filling a second slot.
    if (g_conn_arr[i] == nullptr || g_conn_arr[i]->socket == conn->socket) {
      g_conn_arr[i] = conn;
      return true;
    }
  }
  // Reached when every slot holds a record on a different socket.
  return false;
}

tnet_conn* find_conn_arr(int socket) {
  std::lock_guard lock(g_table_mutex);
  int i = find_locked(socket);
  return i >= 0 ? g_conn_arr[i] : nullptr;
}

void del_conn_arr(int socket) {
  std::lock_guard lock(g_table_mutex);
  int i = find_locked(socket);
  if (i >= 0) g_conn_arr[i] = nullptr;
}

int check_handle(tnet_handle handle) {
  std::lock_guard lock(g_table_mutex);
  return check_locked(handle);
}

tnet_handle next_handle() { return ++g_handle_counter; }

tnet_conn* lookup(tnet_handle handle) {
  tnet_conn* conn = nullptr;
  {
    std::lock_guard lock(g_table_mutex);
    int i = check_locked(handle);
    if (i >= 0) conn = g_conn_arr[i];
  }
  // Only a failure sets the last error; a success leaves the earlier value in place.
  if (conn == nullptr) set_last_error(-1);
  return conn;
}

}  // namespace qelnar

extern "C" int tnet_error(void) { return qelnar::last_error(); }
