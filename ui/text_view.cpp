#include "ui/text_view.h"

#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "diag/trace_text.h"

namespace trelvo::ui {

namespace {
// The viewer reads at most this much of a file.
constexpr qint64 kViewerBytes = 4 * 1024 * 1024;
}  // namespace

CTextView::CTextView(QWidget* parent) : QStackedWidget(parent) {
  trace_ = new QPlainTextEdit;
  trace_->setObjectName("traceArea");
  trace_->setReadOnly(true);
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

void CTextView::appendTrace(std::string_view bytes) {
  const std::string text = TraceText(bytes);
  if (text.empty()) return;
  const auto kept = static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) { return c != '\0'; }));
  if (TracePendingFull(pending_.size(), kept)) updateTrace();
  pending_ += text;
  updateTrace();
}

void CTextView::updateTrace() {
  if (pending_.empty()) return;
  QTextDocument* doc = trace_->document();
  const auto lines = static_cast<std::size_t>(doc->blockCount());
  const auto length = static_cast<std::size_t>(doc->characterCount());
  if (TraceAreaCut(lines, length, pending_.size())) {
    // Everything before the 30th line from the end becomes one blank line.
    QTextCursor cut(doc);
    cut.movePosition(QTextCursor::Start);
    cut.setPosition(doc->findBlockByNumber(static_cast<int>(lines - kTraceKeptLines)).position(),
                    QTextCursor::KeepAnchor);
    cut.insertText(" \n");
  }
  // The area breaks lines at CR LF only; a CR or LF on its own (the last
  // byte of an engine report) shows nothing.
  std::string shown;
  shown.reserve(pending_.size());
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const char c = pending_[i];
    if (c == '\r' && i + 1 < pending_.size() && pending_[i + 1] == '\n') {
      shown.push_back('\n');
      ++i;
    } else if (c != '\r' && c != '\n') {
      shown.push_back(c);
    }
  }
  const QString out = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
  pending_.clear();
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  end.insertText(out);
  trace_->setTextCursor(end);
  trace_->ensureCursorVisible();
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
