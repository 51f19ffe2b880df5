// The status bar during a transfer: the "Transferred " text of pane 0, the
// green gauge and the average rate of pane 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelvo {

// The overall percentage, 0..100: 0 before any byte is counted; a selection
// of fewer than 100 bytes shows 99 from its first counted byte on.
int TransferPercent(std::uint64_t totalBytes, std::uint64_t bytesDone);

// Pane 2 during a transfer, from the bytes moved over `elapsedMs`; nothing
// when the rate does not change the pane. `lastRate` is updated.
std::optional<std::string> RateText(std::uint64_t totalBytes, std::uint64_t bytes,
                                    std::uint64_t elapsedMs, std::uint64_t& lastRate);

// Called after every block without a name and after each transferred file
// with its name: texts, gauge and an immediate repaint.
void ShowTransferProgress(std::optional<std::string_view> name = std::nullopt);

// Width in pixels of the gauge's green fill in a pane `paneWidth` wide.
int GaugeFillWidth(int paneWidth, int percent);

// Blanks status panes 0 and 1 (before a loop starts).
void BlankTransferPanes();
// The gauge back to 0 (a request ended).
void ResetGauge();

}  // namespace trelvo
