#include "transfer/progress.h"

#include <algorithm>

#include "app/seams.h"
#include "transfer/transfer_state.h"

namespace trelvo {

int TransferPercent(std::uint64_t totalBytes, std::uint64_t bytesDone) {
  std::uint64_t remaining;
  if (bytesDone == 0) {
    remaining = 100;
  } else if (totalBytes < 100) {
    remaining = 1;
  } else if (bytesDone >= totalBytes) {
    // A file that grew after it was listed brings more bytes than the total.
    remaining = 0;
  } else {
    remaining = (totalBytes - bytesDone) / (totalBytes / 100);
  }
  // remaining is below 200 here: total / (total / 100) < 200 for total >= 100.
  const std::int64_t percent = 100 - static_cast<std::int64_t>(remaining);
  return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

std::optional<std::string> RateText(std::uint64_t totalBytes, std::uint64_t bytes,
                                    std::uint64_t elapsedMs, std::uint64_t& lastRate) {
  if (elapsedMs == 0) return std::nullopt;
  const std::uint64_t rate = bytes / elapsedMs;  // bytes per ms = KB per second
  const std::string text = "Total Bytes : " + std::to_string(totalBytes) + " (@ ";
  if (rate >= 2) {
    if (rate == lastRate) return std::nullopt;
    lastRate = rate;
    return text + std::to_string(rate) + " KB/sec";
  }
  lastRate = rate;
  const std::uint64_t perSecond =
      elapsedMs >= 1000 ? bytes / (elapsedMs / 1000) : bytes * 1000 / elapsedMs;
  if (perSecond == 0) return std::nullopt;
  return text + std::to_string(perSecond) + " Bytes/sec";
}

void ShowTransferProgress(std::optional<std::string_view> name) {
  TransferLayer& t = Transfers();
  TransferProgress& p = t.progress;
  const int percent = TransferPercent(p.totalBytes, p.bytesDone);
  TransferPrompts* ui = Seams().transferDialogs;
  if (!ui) return;
  if (name) {
    t.setPane0("Transferred " + std::string(*name) + " (" + std::to_string(p.fileNumber) + " of " +
               std::to_string(p.fileCount) + " ) " + std::to_string(percent) + " %");
    if (!t.rateSuppressed) {
      const std::uint64_t elapsed = NowMs() - p.startTick + p.elapsedMs;
      if (auto text =
              RateText(p.totalBytes, p.currentDone + p.bytesTransferred, elapsed, p.lastRate))
        ui->setPaneText(2, *text);
    }
  }
  ui->setGaugePercent(percent);
  ui->repaintStatusNow();
}

int GaugeFillWidth(int paneWidth, int percent) {
  const int p = std::clamp(percent, 0, 100);
  return static_cast<int>(static_cast<double>(paneWidth) * p * 0.01);
}

void BlankTransferPanes() {
  TransferLayer& t = Transfers();
  t.setPane0("");
  if (Seams().transferDialogs) Seams().transferDialogs->setPaneText(1, "");
}

void ResetGauge() {
  if (TransferPrompts* ui = Seams().transferDialogs) {
    ui->setGaugePercent(0);
    ui->repaintStatusNow();
  }
}

}  // namespace trelvo
