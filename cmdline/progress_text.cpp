/*
 * Formats byte counts, the running progress line and the final summary, the last two built on
 * ByteCount.
 */
#include "cmdline/progress_text.h"

#include <cstdio>

namespace trelvo {

std::string ByteCount(std::uint64_t bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  // Below 1024 the count is exact; above it the value is divided down, at most to TiB, with one
  // decimal: 1536 gives "1.5 KiB".
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string ProgressText(std::uint64_t bytes, std::optional<std::uint64_t> size, double seconds) {
  std::string text = ByteCount(bytes);
  if (size) {
    text += " of " + ByteCount(*size);
    // A size of 0 shows no percentage, and bytes past the size are capped so the share does not
    // exceed 100.
    if (*size > 0) {
      std::uint64_t done = bytes > *size ? *size : bytes;
      text += "  " + std::to_string(done * 100 / *size) + "%";
    }
  }
  if (seconds > 0) {
    double rate = static_cast<double>(bytes) / seconds;
    text += "  " + ByteCount(static_cast<std::uint64_t>(rate)) + "/s";
    if (size && rate > 0 && *size > bytes) {
      // Remaining bytes over the rate, rounded to the nearest second: 6 MiB left at 2 MiB/s gives
      // 3, shown as "0:03 left"; from 3600 on hours appear as h:mm:ss.
      auto left = static_cast<std::uint64_t>(static_cast<double>(*size - bytes) / rate + 0.5);
      char eta[64];
      if (left >= 3600) {
        std::snprintf(eta, sizeof eta, "  %llu:%02llu:%02llu left",
                      static_cast<unsigned long long>(left / 3600),
                      static_cast<unsigned long long>(left / 60 % 60),
                      static_cast<unsigned long long>(left % 60));
      } else {
        std::snprintf(eta, sizeof eta, "  %llu:%02llu left",
                      static_cast<unsigned long long>(left / 60),
                      static_cast<unsigned long long>(left % 60));
      }
      text += eta;
    }
  }
  return text;
}

std::string TransferSummary(std::uint64_t bytes, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%llu bytes in %.2f s", static_cast<unsigned long long>(bytes),
                seconds > 0 ? seconds : 0.0);
  std::string summary = text;
  if (seconds > 0)
    summary +=
        ", " + ByteCount(static_cast<std::uint64_t>(static_cast<double>(bytes) / seconds)) + "/s";
  return summary;
}

}  // namespace trelvo
