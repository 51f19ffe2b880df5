// Building control-connection commands safely, and the form in which they
// may be shown (trace, capture file).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelvo::vossik {

// An argument may not carry CR, LF or NUL: they would end the command early
// and let the rest of a file name run as a command of its own.
bool IsSafeArgument(std::string_view argument);

// "VERB argument\r\n" (or "VERB\r\n" when the argument is empty); nothing
// when the argument is unsafe.
std::optional<std::string> BuildCommand(std::string_view verb, std::string_view argument);

// The command line as trace and capture may show it: the arguments of PASS
// and ACCT (in any letter case) become "****".
std::string MaskedForTrace(std::string_view commandLine);

}  // namespace trelvo::vossik
