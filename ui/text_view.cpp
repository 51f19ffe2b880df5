#include "ui/text_view.h"

#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace trelvo::ui {

namespace {
// The trace keeps its last lines; older ones go.
constexpr int kTraceBlocks = 5000;
// The viewer reads at most this much of a file.
constexpr qint64 kViewerBytes = 4 * 1024 * 1024;
}  // namespace

CTextView::CTextView(QWidget* parent) : QStackedWidget(parent) {
  trace_ = new QPlainTextEdit;
  trace_->setObjectName("traceArea");
  trace_->setReadOnly(true);
  trace_->setMaximumBlockCount(kTraceBlocks);
  trace_->setLineWrapMode(QPlainTextEdit::NoWrap);
  trace_->installEventFilter(this);
  viewer_ = new QPlainTextEdit;
  viewer_->setObjectName("viewer");
  viewer_->setReadOnly(true);
  viewer_->installEventFilter(this);
  addWidget(trace_);
  addWidget(viewer_);
}

void CTextView::showTrace() { setCurrentWidget(trace_); }
void CTextView::showViewer() { setCurrentWidget(viewer_); }

void CTextView::appendTrace(const QString& text) {
  QString t = text;
  t.remove(QChar('\0'));
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  while (t.endsWith('\n')) t.chop(1);
  if (t.isEmpty()) return;
  trace_->appendPlainText(t);
  trace_->verticalScrollBar()->setValue(trace_->verticalScrollBar()->maximum());
}

void CTextView::clearTrace() { trace_->clear(); }

void CTextView::loadFile(const QString& path) {
  path_ = path;
  viewer_->clear();
  if (path.isEmpty()) return;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    viewer_->setPlainText("Unable to open " + path);
    return;
  }
  const QByteArray bytes = f.read(kViewerBytes);
  viewer_->setPlainText(QString::fromUtf8(bytes));
}

bool CTextView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
    emit tabFromText();
    return true;
  }
  return QStackedWidget::eventFilter(watched, event);
}

}  // namespace trelvo::ui
