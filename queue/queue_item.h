// One file of the transfer queue, and the server sessions it moves through.
#pragma once

#include <cstdint>
#include <string>

#include "engine_interface/ftp_engine.h"

namespace trelvo::queue {

using ItemId = std::uint64_t;

enum class Direction { kDownload, kUpload, kServerToServer, kLocalCopy };

// Queued: waiting for a worker. Running: a worker moves it. Paused: held by
// the user. Done and Failed: finished, kept in their own lists.
enum class ItemState { kQueued, kRunning, kPaused, kDone, kFailed };

const char* DirectionName(Direction direction);
const char* StateName(ItemState state);

struct QueueItem {
  ItemId id = 0;  // given by the queue
  Direction direction = Direction::kDownload;
  // The servers of the source and the target, by ServerConnection::key;
  // empty for a local side.
  std::string sourceServer;
  std::string targetServer;
  // Full paths: on the server, or local.
  std::string source;
  std::string target;
  std::int64_t size = -1;       // bytes; -1 unknown
  std::int64_t sourceTime = 0;  // modification time, seconds since 1970; 0 unknown
  std::int64_t bytesDone = 0;   // of the target, counting what a resume kept
  double rate = 0;              // bytes per second of the running copy
  ItemState state = ItemState::kQueued;
  std::string reason;      // why it failed or was skipped
  int retries = 0;         // runs repeated after a lost connection
  bool resume = false;     // the next run continues the partial target
  std::int64_t place = 0;  // sorts the items of a list in the queue's order
};

// How a worker reaches one server: the section's login and protection. The
// password lives in memory only; nothing of this is stored but the key.
struct ServerConnection {
  std::string key;  // the items' sourceServer / targetServer
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  std::string account;  // sent when the server asks for one; empty: none
  TlsMode tls = TlsMode::kPlain;
};

}  // namespace trelvo::queue
