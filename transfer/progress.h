// The status bar during a transfer: the "Transferred " text of pane 0, the
// green gauge and the average rate of pane 2, and beside them the progress
// line of the file that moves, then what the request did or what an Abort
// stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/transfer_state.h"

namespace trelvo {

// The overall percentage, 0..100: 0 before any byte is counted; 100 once
// every byte is; a selection of fewer than 100 bytes shows 99 between.
int TransferPercent(std::uint64_t totalBytes, std::uint64_t bytesDone);

// Pane 2 during a transfer, from the bytes moved over `elapsedMs`; nothing
// when the rate does not change the pane. `lastRate` is updated.
std::optional<std::string> RateText(std::uint64_t totalBytes, std::uint64_t bytes,
                                    std::uint64_t elapsedMs, std::uint64_t& lastRate);

// Called by the loops with the file name after each transferred file, and
// without a name after skips and failures: texts, gauge and an immediate
// repaint.
void ShowTransferProgress(std::optional<std::string_view> name = std::nullopt);
// Called by the data callbacks after every block. Only looks at the clock
// unless kProgressIntervalMs have passed since the status bar was last
// drawn: then the gauge, the rate and the progress line are brought up to
// date, so a fast transfer is not slowed by painting.
void ShowBlockProgress();
inline constexpr std::uint64_t kProgressIntervalMs = 200;

// After a request's loop: what it did ("3 files, 12.4 MB in 2.1 s") or,
// when it was aborted, what was stopped and what was kept.
void ShowTransferOutcome(bool aborted);

// Width in pixels of the gauge's green fill in a pane `paneWidth` wide.
int GaugeFillWidth(int paneWidth, int percent);

// Blanks status panes 0 and 1 (before a loop starts).
void BlankTransferPanes();
// The gauge back to 0 (a request ended).
void ResetGauge();

// The texts of the progress line, in units of 1024 bytes.
// "0 bytes", "1 byte", "1023 bytes", "1.0 KB", "52.3 MB", "1.5 GB".
std::string SizeText(std::uint64_t bytes);
// `bytes` over `elapsedMs` per second, e.g. "11.2 MB/s"; empty without time.
std::string SpeedText(std::uint64_t bytes, std::uint64_t elapsedMs);
// A duration as "0:13", "12:05" or "1:02:03" (seconds rounded up).
std::string ClockText(std::uint64_t seconds);
// The time left for `remaining` bytes at `bytes` per `elapsedMs`, e.g.
// "0:13 left"; empty before a byte has moved.
std::string TimeLeftText(std::uint64_t remaining, std::uint64_t bytes, std::uint64_t elapsedMs);
// The file that moves, e.g. "big.iso (2 of 3): 52.3 MB of 200.0 MB (26 %),
// 11.2 MB/s, 0:13 left" ("(2 of 3)" only for more than one file).
std::string FileProgressText(std::string_view name, std::uint32_t fileNumber,
                             std::uint32_t fileCount, std::uint64_t done, std::uint64_t size,
                             std::uint64_t elapsedMs);
// What a request did: "3 files, 12.4 MB in 2.1 s", "2 of 3 files, ..."
// when some were skipped or failed.
std::string TransferSummaryText(std::uint32_t filesDone, std::uint32_t fileCount,
                                std::uint64_t bytes, std::uint64_t elapsedMs);
// What an Abort stopped, e.g. "Aborted: big.iso, 52.3 MB of 200.0 MB; 2 files
// done, the partial file was deleted". Without a name: "Aborted; 2 files done".
std::string AbortText(std::string_view name, std::uint64_t done, std::uint64_t size,
                      std::uint32_t filesDone, PartialFile partial);

}  // namespace trelvo
