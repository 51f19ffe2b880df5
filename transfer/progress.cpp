/*
 * Shows transfer progress: turns the byte and file counters of the shared TransferProgress into
 * percentages, rate lines, per-file lines and closing summaries. These go to the dialogs of
 * Seams() when any are set. ShowTransferProgress, given a name, counts a finished file even
 * without dialogs. ShowBlockProgress repaints at most once per kProgressIntervalMs.
 * ShowTransferOutcome writes the last line. The text builders below them depend only on their
 * arguments.
 */
#include "transfer/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/seams.h"

namespace trelvo {

namespace {

std::string Format(const char* format, double value, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof text, format, value, unit);
  return text;
}

// A selection of empty files moves no bytes: its share is counted in files.
int ShownPercent(const TransferProgress& p) {
  if (p.totalBytes == 0 && p.fileCount > 0)
    return static_cast<int>(std::min(p.fileNumber, p.fileCount) * 100 / p.fileCount);
  return TransferPercent(p.totalBytes, p.bytesDone);
}

void ShowRate(TransferState& t, TransferPrompts& ui, std::uint64_t now) {
  if (t.rateSuppressed) return;
  TransferProgress& p = t.progress;
  // elapsedMs holds time from earlier runs, so the rate spans the whole transfer, not only since
  // startTick.
  const std::uint64_t elapsed = now - p.startTick + p.elapsedMs;
  if (auto text = RateText(p.totalBytes, p.currentDone + p.bytesTransferred, elapsed, p.lastRate))
    ui.setPaneText(2, *text);
}

std::string FilesDone(std::uint32_t files) {
  if (files == 0) return "no file done";
  return std::to_string(files) + (files == 1 ? " file done" : " files done");
}

}  // namespace

int TransferPercent(std::uint64_t totalBytes, std::uint64_t bytesDone) {
  std::uint64_t remaining;
  if (bytesDone == 0) {
    // Nothing done shows 0 % even when the total is also 0.
    remaining = 100;
  } else if (bytesDone >= totalBytes) {
    // Everything is counted (a file that grew after it was listed even
    // brings more bytes than the total).
    remaining = 0;
  } else if (totalBytes < 100) {
    // A small total that is partly done always shows 99 %.
    remaining = 1;
  } else {
    // The remainder is counted in whole hundredths of the total: 250 of 1000 done gives 750 / 10 =
    // 75 remaining, so 25 %. With 1 of 150 done, 149 / 1 gives 149, and the clamp below turns -49
    // into 0.
    remaining = (totalBytes - bytesDone) / (totalBytes / 100);
  }
  // remaining is below 200 here: total / (total / 100) < 200 for total >= 100.
  const std::int64_t percent = 100 - static_cast<std::int64_t>(remaining);
  return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

std::optional<std::string> RateText(std::uint64_t totalBytes, std::uint64_t bytes,
                                    std::uint64_t elapsedMs, std::uint64_t& lastRate) {
  if (elapsedMs == 0) return std::nullopt;
  // Integer division: 1500 bytes in 1000 ms give a rate of 1, which falls to the Bytes/sec branch.
  const std::uint64_t rate = bytes / elapsedMs;  // bytes per ms = KB per second
  const std::string text = "Total Bytes : " + std::to_string(totalBytes) + " (@ ";
  if (rate >= 2) {
    // An unchanged KB rate returns nothing, so the pane is not rewritten with the same text.
    if (rate == lastRate) return std::nullopt;
    lastRate = rate;
    return text + std::to_string(rate) + " KB/sec)";
  }
  lastRate = rate;
  const std::uint64_t perSecond =
      elapsedMs >= 1000 ? bytes / (elapsedMs / 1000) : bytes * 1000 / elapsedMs;
  if (perSecond == 0) return std::nullopt;
  return text + std::to_string(perSecond) + " Bytes/sec)";
}

void ShowTransferProgress(std::optional<std::string_view> name) {
  TransferState& t = Transfers();
  TransferProgress& p = t.progress;
  // Taken before the counters below change, so the shown percent is the one before this file was
  // added.
  const int percent = ShownPercent(p);
  if (name) {
    p.filesDone += 1;
    p.bytesOfFilesDone += p.currentSize;
  }
  TransferPrompts* ui = Seams().transferDialogs;
  if (!ui) return;
  if (name) {
    t.setPane0("Transferred " + std::string(*name) + " (" + std::to_string(p.fileNumber) + " of " +
               std::to_string(p.fileCount) + " ) " + std::to_string(percent) + " %");
    const std::uint64_t now = NowMs();
    ShowRate(t, *ui, now);
    // The file is finished, so its size is passed as both done and total.
    ui->setProgressText(FileProgressText(*name, p.fileNumber, p.fileCount, p.currentSize,
                                         p.currentSize, now - p.startTick));
    // The file is done: an Abort from here on stops none.
    p.currentName.clear();
  }
  ui->setGaugePercent(percent);
  ui->repaintStatusNow();
}

void ShowBlockProgress() {
  TransferState& t = Transfers();
  TransferProgress& p = t.progress;
  const std::uint64_t now = NowMs();
  // Block calls that come sooner than the next allowed tick are dropped, so a fast transfer does
  // not repaint on every block.
  if (now < p.nextBlockShow) return;
  p.nextBlockShow = now + kProgressIntervalMs;
  TransferPrompts* ui = Seams().transferDialogs;
  if (!ui) return;
  ShowRate(t, *ui, now);
  ui->setProgressText(FileProgressText(p.currentName, p.fileNumber, p.fileCount, p.currentDone,
                                       p.currentSize, now - p.startTick));
  ui->setGaugePercent(ShownPercent(p));
  ui->repaintStatusNow();
}

void ShowTransferOutcome(bool aborted) {
  const TransferState& t = Transfers();
  const TransferProgress& p = t.progress;
  TransferPrompts* ui = Seams().transferDialogs;
  // No loop ran (a refused drop): nothing was done to report.
  if (!ui || p.fileCount == 0) return;
  if (aborted) {
    ui->setProgressText(
        AbortText(p.currentName, p.currentDone, p.currentSize, p.filesDone, t.partial));
  } else {
    ui->setProgressText(
        TransferSummaryText(p.filesDone, p.fileCount, p.bytesOfFilesDone, p.elapsedMs));
  }
  ui->repaintStatusNow();
}

int GaugeFillWidth(int paneWidth, int percent) {
  const int p = std::clamp(percent, 0, 100);
  // E.g. a 200-wide pane at 37 % fills 74; the percent is clamped first.
  return static_cast<int>(static_cast<double>(paneWidth) * p * 0.01);
}

void BlankTransferPanes() {
  TransferState& t = Transfers();
  t.setPane0("");
  if (Seams().transferDialogs) Seams().transferDialogs->setPaneText(1, "");
}

void ResetGauge() {
  if (TransferPrompts* ui = Seams().transferDialogs) {
    ui->setGaugePercent(0);
    ui->repaintStatusNow();
  }
}

std::string SizeText(std::uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // 1023.96 KB would print as "1024.0 KB": that is "1.0 MB".
  while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  return Format("%.1f %s", value, kUnits[unit]);
}

std::string SpeedText(std::uint64_t bytes, std::uint64_t elapsedMs) {
  if (elapsedMs == 0) return {};
  const double perSecond = static_cast<double>(bytes) * 1000 / static_cast<double>(elapsedMs);
  return SizeText(static_cast<std::uint64_t>(perSecond)) + "/s";
}

std::string ClockText(std::uint64_t seconds) {
  char text[48];
  // 3725 seconds give "1:02:05"; under an hour only minutes and seconds show, as 125 -> "2:05".
  const auto h = static_cast<unsigned long long>(seconds / 3600);
  const auto m = static_cast<unsigned long long>(seconds / 60 % 60);
  const auto s = static_cast<unsigned long long>(seconds % 60);
  if (h > 0) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", m, s);
  }
  return text;
}

std::string TimeLeftText(std::uint64_t remaining, std::uint64_t bytes, std::uint64_t elapsedMs) {
  if (bytes == 0 || elapsedMs == 0) return {};
  // The rate so far is assumed to hold: 500 bytes left after 1000 in 2000 ms give 1 s, rounded up,
  // "0:01 left".
  const double seconds = static_cast<double>(remaining) * static_cast<double>(elapsedMs) /
                         static_cast<double>(bytes) / 1000;
  return ClockText(static_cast<std::uint64_t>(std::ceil(seconds))) + " left";
}

std::string FileProgressText(std::string_view name, std::uint32_t fileNumber,
                             std::uint32_t fileCount, std::uint64_t done, std::uint64_t size,
                             std::uint64_t elapsedMs) {
  std::string text(name);
  // A single file shows no "n of m".
  if (fileCount > 1)
    text += " (" + std::to_string(fileNumber) + " of " + std::to_string(fileCount) + ")";
  text += ": " + SizeText(done);
  if (size > 0) {
    // 100 only when the whole file is there.
    const int percent = done >= size
                            ? 100
                            : std::min(99, static_cast<int>(static_cast<double>(done) * 100 /
                                                            static_cast<double>(size)));
    text += " of " + SizeText(size) + " (" + std::to_string(percent) + " %)";
  }
  const std::string speed = SpeedText(done, elapsedMs);
  if (!speed.empty()) text += ", " + speed;
  // No time left is shown once done reaches size, nor when nothing is done yet.
  if (size > done) {
    const std::string left = TimeLeftText(size - done, done, elapsedMs);
    if (!left.empty()) text += ", " + left;
  }
  return text;
}

std::string TransferSummaryText(std::uint32_t filesDone, std::uint32_t fileCount,
                                std::uint64_t bytes, std::uint64_t elapsedMs) {
  std::string text = std::to_string(filesDone);
  // "3 files" when all were done, "2 of 3 files" otherwise.
  if (filesDone != fileCount) text += " of " + std::to_string(fileCount);
  text += fileCount == 1 ? " file, " : " files, ";
  text += SizeText(bytes) + " in ";
  if (elapsedMs < 60000) {
    text += Format("%.1f %s", static_cast<double>(elapsedMs) / 1000, "s");
  } else {
    // From a minute on, the seconds are rounded up: 61001 ms show as "1:02".
    text += ClockText((elapsedMs + 999) / 1000);
  }
  return text;
}

std::string AbortText(std::string_view name, std::uint64_t done, std::uint64_t size,
                      std::uint32_t filesDone, PartialFile partial) {
  std::string text = "Aborted";
  // Without a current name (a file had just finished), only the file count and the partial-file
  // note follow.
  if (!name.empty()) {
    text += ": " + std::string(name) + ", " + SizeText(done);
    if (size > 0) text += " of " + SizeText(size);
  }
  text += "; " + FilesDone(filesDone);
  if (partial == PartialFile::Deleted) text += ", the partial file was deleted";
  if (partial == PartialFile::Left) text += ", the partial file was left in place";
  return text;
}

}  // namespace trelvo
