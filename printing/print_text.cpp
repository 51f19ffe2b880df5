#include "printing/print_text.h"

#include <algorithm>

#include "trace/trace_text.h"

namespace trelvo {

PrintGeometry PageGeometry(const PrinterMetrics& m) {
  PrintGeometry g;
  g.left = 2 * m.charWidth + m.offsetX;
  g.right = m.pageWidth - 2 * g.left;
  g.top = m.offsetY;
  g.bottomLimit = m.pageHeight - 2 * (m.lineHeight + m.offsetY);
  g.lineHeight = m.lineHeight;
  g.charWidth = m.charWidth;
  return g;
}

std::size_t CharsPerLine(const PrintGeometry& g) {
  if (g.charWidth <= 0 || g.right <= g.left) return 1;
  const std::size_t n = static_cast<std::size_t>((g.right - g.left) / g.charWidth + 1);
  return std::clamp<std::size_t>(n, 1, kPrintLineMax);
}

PrintJob StartPrintLayout(PrintSurface& surface, const PrintGeometry& g, std::string_view header) {
  PrintJob job;
  job.surface = &surface;
  job.geometry = g;
  job.header = std::string(header.substr(0, kPrintHeaderMax));
  // The cut falls between characters.
  job.header.resize(job.header.size() - Utf8UnfinishedTail(job.header));
  job.y = g.top;
  return job;
}

namespace {

void StartPageIfNeeded(PrintJob& job) {
  if (job.y != job.geometry.top) return;
  job.surface->startPage();
  job.surface->drawText(job.y, std::to_string(job.page), PrintAlign::Right);
  job.surface->drawText(job.y, job.header, PrintAlign::Centre);
  ++job.page;
  job.y += 2 * job.geometry.lineHeight;
}

// Draws the line buffer and moves down one line; at the bottom of the page
// the page ends and the next byte starts a new one.
void EndLine(PrintJob& job) {
  if (!job.line.empty()) job.surface->drawText(job.y, job.line, PrintAlign::Left);
  job.line.clear();
  job.y += job.geometry.lineHeight;
  // A line height of 0 would never reach the bottom; treat every line as a
  // full page rather than loop on one.
  if (job.y + job.geometry.lineHeight >= job.geometry.bottomLimit || job.geometry.lineHeight <= 0) {
    job.y = job.geometry.top;
    if (!job.abortRequested) job.surface->endPage();
  }
}

}  // namespace

void PrintTextBlock(PrintJob& job, std::string_view bytes) {
  const std::size_t perLine = CharsPerLine(job.geometry);
  std::size_t i = 0;
  while (i < bytes.size()) {
    StartPageIfNeeded(job);
    job.surface->pump();
    const char c = bytes[i];
    if (c == '\n') {
      if (!job.line.empty() && job.line.back() == '\r') job.line.pop_back();
      EndLine(job);
    } else if (c == '\f') {
      job.y = job.geometry.bottomLimit;
      if (!job.line.empty() && job.line.back() == '\r') job.line.pop_back();
      EndLine(job);
    } else if (job.line.size() >= perLine && !(c == '\r' && job.line.size() == perLine)) {
      // The CR of a full line's CR LF stays with it, so the pair ends that
      // line instead of adding an empty one.
      std::string rest;
      const std::size_t start = job.line.size() - Utf8UnfinishedTail(job.line);
      if (start > 0) {
        // A character of several bytes is not split: its first bytes go on
        // the next line with it.
        rest = job.line.substr(start);
        job.line.resize(start);
      }
      EndLine(job);
      job.line = std::move(rest);
      continue;  // the byte starts the next line
    } else {
      job.line.push_back(c == '\t' ? ' ' : c);
    }
    ++i;
  }
}

void FlushPrintLine(PrintJob& job) {
  if (job.line.empty()) return;
  StartPageIfNeeded(job);
  job.surface->drawText(job.y, job.line, PrintAlign::Left);
  job.line.clear();
}

void EndPrintLayout(PrintJob& job) {
  if (job.y != job.geometry.top) job.surface->endPage();
  job.y = job.geometry.top;
}

}  // namespace trelvo
