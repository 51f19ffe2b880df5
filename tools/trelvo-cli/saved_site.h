// --site NAME: a connection saved in the window's profile file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine_interface/ftp_engine.h"
#include "terminal_prompts.h"

namespace trelvo::cli {

// Takes host, port, login, saved password (from the desktop keyring or the
// profile file), account and TLS choice of the saved connection `name`;
// answers and a TLS mode already given on the command line are kept. False
// (after a message on standard error) when no connection has that name.
bool UseSavedSite(std::string_view name, LoginAnswers& answers, std::string& host, int& port,
                  std::optional<TlsMode>& tlsMode);

}  // namespace trelvo::cli
