// The status bar: pane 0 the message text, pane 1 the transfer gauge (a bar
// painted rgb(0, 250, 0) over the share done), pane 2 the selection summary
// or the transfer rate. Before the gauge, while it has text, the progress
// line of a transfer (the file that moves, then what the request did).
#pragma once

#include <QStatusBar>

class QLabel;

namespace trelvo::ui {

class Gauge : public QWidget {
  Q_OBJECT
 public:
  explicit Gauge(QWidget* parent = nullptr);
  // 0 to 100; values outside are clamped.
  void setPercent(int percent);
  int percent() const { return percent_; }
  QSize sizeHint() const override { return {120, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int percent_ = 0;
};

class GaugeStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit GaugeStatusBar(QWidget* parent = nullptr);
  void setPaneText(int pane, const QString& text);
  QString paneText(int pane) const;
  // The progress line, shown now; hidden while empty.
  void setProgressText(const QString& text);
  QString progressText() const;
  Gauge* gauge() const { return gauge_; }
  // Height of pane 0 (the layout uses it).
  int firstPaneHeight() const;

 private:
  QLabel* message_;
  QLabel* progress_;
  Gauge* gauge_;
  QLabel* summary_;
};

}  // namespace trelvo::ui
