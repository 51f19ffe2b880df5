// The desktop keyring (the Secret Service: GNOME Keyring, KWallet,
// KeePassXC) as a SecretStore. Items are kept under the service "Trelvo"
// with the program's key (app/saved_passwords.h); on the Secret Service
// they carry the attributes server=Trelvo and user=KEY, so
// `secret-tool search server Trelvo` lists them.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "model/secret_store.h"

namespace trelvo {

inline constexpr std::string_view kKeyringService = "Trelvo";
inline constexpr std::chrono::milliseconds kKeyringTimeout{5000};

// Each call waits at most `timeout` for the keyring's answer, running the
// Qt event loop meanwhile so a window keeps drawing and answering; a
// program without a Qt application gets one made for the store's lifetime.
// A keyring that did not answer may keep later calls waiting until it does
// (the keyring jobs run one at a time); each of them ends at its own
// time-out.
std::unique_ptr<SecretStore> OpenDesktopKeyring(
    std::chrono::milliseconds timeout = kKeyringTimeout);

}  // namespace trelvo
