/*
 * Shows a file as hex rows read on demand. open() keeps the QFile open and sets the scroll range
 * from the file's size, and each paint seeks and reads only the rows on screen. A scroll-bar value
 * is mapped to a row through rowsPerStep_, so files with more rows than an int can count still fit
 * on the bar.
 */
#include "ui/hex_view.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <climits>

namespace trelvo::ui {

CHexView::CHexView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("hexView");
  setAccessibleName("File contents (hex)");
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
}

bool CHexView::open(const QString& path) {
  close();
  file_.setFileName(path);
  if (!file_.open(QIODevice::ReadOnly)) return false;
  size_ = file_.size();
  updateScrollRange();
  verticalScrollBar()->setValue(0);
  viewport()->update();
  return true;
}

void CHexView::close() {
  if (file_.isOpen()) file_.close();
  size_ = 0;
  updateScrollRange();
  viewport()->update();
}

QString CHexView::rowText(qint64 row) {
  if (!file_.isOpen() || row < 0 || row >= rowCount()) return {};
  char bytes[kBytesPerRow];
  const qint64 offset = row * kBytesPerRow;
  if (!file_.seek(offset)) return {};
  const qint64 n = file_.read(bytes, kBytesPerRow);
  if (n <= 0) return {};
  // The offset is written as ten zero-padded hex digits; for example, row 3 starts with
  // "0000000030  ".
  QString text = QString("%1  ").arg(offset, 10, 16, QChar('0'));
  QString chars;
  for (int i = 0; i < kBytesPerRow; ++i) {
    if (i < n) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      text += QString("%1 ").arg(b, 2, 16, QChar('0'));
      chars += (b >= 0x20 && b < 0x7f) ? QChar(b) : QChar('.');
    } else {
      // A short last row is padded so its character column lines up with the full rows. The extra
      // space after the eighth byte splits each row into two halves of eight.
      text += "   ";
    }
    if (i == 7) text += ' ';
  }
  return text + ' ' + chars;
}

int CHexView::visibleRows() const {
  const int h = fontMetrics().height();
  // The +1 counts a row that is only partly shown at the bottom.
  return h > 0 ? viewport()->height() / h + 1 : 1;
}

qint64 CHexView::firstVisibleRow() const {
  const QScrollBar* bar = verticalScrollBar();
  // Scaled steps fall short of the end: the bar's end shows the last rows.
  if (rowsPerStep_ > 1 && bar->value() == bar->maximum())
    return std::max<qint64>(0, rowCount() - visibleRows() + 1);
  return static_cast<qint64>(bar->value()) * rowsPerStep_;
}

void CHexView::updateScrollRange() {
  const qint64 rows = rowCount();
  // For example, 5,000,000,000 rows give rowsPerStep_ 3 and about 1,666,666,666 steps. Below
  // INT_MAX rows, rowsPerStep_ is 1 and each step is one row.
  rowsPerStep_ = rows / INT_MAX + 1;
  const qint64 steps = rows / rowsPerStep_;
  verticalScrollBar()->setRange(0,
                                static_cast<int>(std::max<qint64>(0, steps - visibleRows() + 1)));
  verticalScrollBar()->setPageStep(visibleRows());
}

void CHexView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void CHexView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().base());
  p.setPen(palette().text().color());
  const int h = fontMetrics().height();
  const qint64 first = firstVisibleRow();
  const int rows = visibleRows();
  for (int i = 0; i < rows && first + i < rowCount(); ++i)
    p.drawText(4, i * h + fontMetrics().ascent(), rowText(first + i));
}

}  // namespace trelvo::ui
