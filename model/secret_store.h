// A place for secrets outside the profile file (the desktop keyring). The
// program installs one (Seams().secrets); the profile logic stores, loads
// and removes saved passwords through it. Every call ends within the
// store's time-out; a store that waits keeps the program's events running.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

enum class SecretResult {
  kOk,
  kNotFound,     // the store answered: no such item
  kUnavailable,  // no store answered (no session bus, no service, refused)
  kTimedOut,     // the store did not answer in time (locked, slow)
};

struct SecretAnswer {
  SecretResult result = SecretResult::kUnavailable;
  std::string secret;  // load: the stored secret
  std::string detail;  // why it failed, for messages
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretAnswer store(std::string_view key, std::string_view secret) = 0;
  virtual SecretAnswer load(std::string_view key) = 0;
  virtual SecretAnswer remove(std::string_view key) = 0;
};

}  // namespace trelvo
