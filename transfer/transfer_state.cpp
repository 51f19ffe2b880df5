/*
 * Keeps the single transfer state the loops share through Transfers(), clears its counters and
 * flags between transfers, and sends pane 0 text to the status bar only when a dialog seam is set.
 */
#include "transfer/transfer_state.h"

#include <chrono>

#include "model/seams.h"

namespace trelvo {

TransferState& Transfers() {
  static TransferState state;
  return state;
}

void ResetTransferState() {
  TransferState& t = Transfers();
  t.progress = {};
  t.skipped = false;
  t.rateSuppressed = false;
  t.lastStoreResult = 0;
  t.partial = PartialFile::None;
  t.pane0Text.clear();
}

void TransferState::setPane0(std::string_view text) {
  pane0Text = text;
  if (TransferPrompts* ui = Seams().transferDialogs) ui->setPaneText(0, text);
}

std::uint64_t NowMs() {
  // A set tickMs seam replaces the steady clock.
  if (Seams().tickMs) return Seams().tickMs();
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace trelvo
