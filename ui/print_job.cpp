/*
 * Draws a print layout on a QPrinter through a QPainter. start() opens the painter, measures a
 * 10-point fixed font against the printer and gives StartPrintLayout the paper size, printable
 * offset and line metrics; the layout then calls back startPage, drawText and pump. end() closes
 * the layout, discards the job if an abort was requested, and reports whether the painter
 * finished.
 */
#include "ui/print_job.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPrinter>

namespace trelvo::ui {

CPrintJob::CPrintJob(QPrinter& printer) : printer_(printer) {}

CPrintJob::~CPrintJob() {
  if (painter_.isActive()) painter_.end();
}

int CPrintJob::start(const QString& docName, std::string_view header) {
  printer_.setDocName(docName);
  // Coordinates from the paper's corner, so the printing offset is ours to add.
  printer_.setFullPage(true);
  if (!painter_.begin(&printer_)) return -1;
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  painter_.setFont(font);
  // Measured against the printer device, so the sizes are in printer pixels, the same units as the
  // page rectangles taken at this dpi.
  const QFontMetrics fm(painter_.font(), &printer_);
  const int dpi = printer_.resolution();
  const QPageLayout page = printer_.pageLayout();
  const QRect paper = page.fullRectPixels(dpi);
  const QRect printable = page.paintRectPixels(dpi);
  PrinterMetrics m;
  m.lineHeight = fm.height() + fm.leading();
  m.charWidth = fm.averageCharWidth();
  m.pageWidth = paper.width();
  m.pageHeight = paper.height();
  m.offsetX = printable.left();
  m.offsetY = printable.top();
  job_ = StartPrintLayout(*this, PageGeometry(m), header);
  pageUsed_ = false;
  printerFailed_ = false;
  return 1;
}

void CPrintJob::startPage() {
  // The painter opens the first page itself; later pages are asked for.
  if (pageUsed_ && !printer_.newPage()) printerFailed_ = true;
  pageUsed_ = true;
}

void CPrintJob::endPage() {}

void CPrintJob::drawText(int y, std::string_view text, PrintAlign align) {
  const PrintGeometry& g = job_.geometry;
  Qt::Alignment a = Qt::AlignLeft;
  if (align == PrintAlign::Right) a = Qt::AlignRight;
  if (align == PrintAlign::Centre) a = Qt::AlignHCenter;
  // Each line is a box one line high between the layout's left and right edges; TextDontClip lets
  // longer text run past it instead of being cut.
  const QRect r(g.left, y, g.right - g.left, g.lineHeight);
  painter_.drawText(r, static_cast<int>(a | Qt::AlignTop) | Qt::TextDontClip,
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void CPrintJob::pump() {
  if (pumpFn_) pumpFn_();
}

int CPrintJob::end() {
  EndPrintLayout(job_);
  if (!painter_.isActive()) return -1;
  if (job_.abortRequested) printer_.abort();
  return painter_.end() ? 0 : -1;
}

}  // namespace trelvo::ui
