#include "ui/gauge_status_bar.h"

#include <QLabel>
#include <QPainter>

#include "transfer/progress.h"

namespace trelvo::ui {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(80);
  setAccessibleName("Transfer progress");
}

void Gauge::setPercent(int percent) {
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  if (percent == percent_) return;
  percent_ = percent;
  update();
}

void Gauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect().adjusted(1, 2, -1, -2);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  if (percent_ > 0) {
    QRect done = r.adjusted(1, 1, -1, -1);
    done.setWidth(GaugeFillWidth(done.width(), percent_));
    p.fillRect(done, QColor(0, 250, 0));
  }
}

GaugeStatusBar::GaugeStatusBar(QWidget* parent) : QStatusBar(parent) {
  setAccessibleName("Status bar");
  // A label is named by its text; the description says which pane it is.
  message_ = new QLabel(" ");
  message_->setAccessibleDescription("Message");
  message_->setTextFormat(Qt::PlainText);
  message_->setMinimumWidth(1);
  progress_ = new QLabel;
  progress_->setTextFormat(Qt::PlainText);
  progress_->setMinimumWidth(1);
  progress_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progress_->setAccessibleName("Transfer progress");
  progress_->hide();
  gauge_ = new Gauge;
  summary_ = new QLabel(" ");
  summary_->setAccessibleDescription("Summary");
  summary_->setTextFormat(Qt::PlainText);
  summary_->setMinimumWidth(160);
  addWidget(message_, 1);
  // Its share of the width is fixed, so the line does not jump as it changes.
  // The message pane is mostly blank while a file moves: the progress line
  // takes the larger share, so its time left is not cut.
  addPermanentWidget(progress_, 3);
  addPermanentWidget(gauge_);
  addPermanentWidget(summary_);
  setSizeGripEnabled(true);
}

void GaugeStatusBar::setPaneText(int pane, const QString& text) {
  QLabel* label = pane == 0 ? message_ : pane == 2 ? summary_ : nullptr;
  if (!label) return;
  label->setText(text);
  // Status texts from inside a long operation must show before it goes on.
  label->repaint();
}

QString GaugeStatusBar::paneText(int pane) const {
  const QLabel* label = pane == 0 ? message_ : pane == 2 ? summary_ : nullptr;
  return label ? label->text() : QString();
}

void GaugeStatusBar::setProgressText(const QString& text) {
  progress_->setText(text);
  progress_->setToolTip(text);
  progress_->setVisible(!text.isEmpty());
  progress_->repaint();
}

QString GaugeStatusBar::progressText() const { return progress_->text(); }

int GaugeStatusBar::firstPaneHeight() const { return message_->sizeHint().height(); }

}  // namespace trelvo::ui
