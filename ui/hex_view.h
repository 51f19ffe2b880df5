// A hex view of a file of any size: only the rows on screen are read.
#pragma once

#include <QAbstractScrollArea>
#include <QFile>

namespace trelvo::ui {

class CHexView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CHexView(QWidget* parent = nullptr);

  // Opens the file for reading; false when it cannot be opened.
  bool open(const QString& path);
  void close();
  qint64 fileSize() const { return size_; }
  qint64 rowCount() const { return (size_ + kBytesPerRow - 1) / kBytesPerRow; }
  // "offset  hex bytes  characters" for one row of 16 bytes.
  QString rowText(qint64 row);
  qint64 firstVisibleRow() const;

  static constexpr int kBytesPerRow = 16;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateScrollRange();
  int visibleRows() const;

  QFile file_;
  qint64 size_ = 0;
  // Rows past what a scroll bar can count are reached by scaling its value.
  qint64 rowsPerStep_ = 1;
};

}  // namespace trelvo::ui
