// The progress line of a transfer on a terminal: bytes moved, the share of
// the file when its size is known, the rate and the time left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trelvo {

// e.g. "  4.0 MiB of 10.0 MiB  40%  2.0 MiB/s  0:03 left"; `seconds` is the
// time since the transfer started.
std::string ProgressText(std::uint64_t bytes, std::optional<std::uint64_t> size, double seconds);

// A finished transfer: "12345 bytes in 0.25 s, 48.2 KiB/s" (no rate when
// no time passed).
std::string TransferSummary(std::uint64_t bytes, double seconds);

// Byte counts as people read them: "512 B", "1.5 KiB", "3.2 GiB".
std::string ByteCount(std::uint64_t bytes);

}  // namespace trelvo
