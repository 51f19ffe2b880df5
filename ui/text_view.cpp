#include "ui/text_view.h"

#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <optional>

#include "trace/trace_text.h"
#include "ui/hex_view.h"

namespace trelvo::ui {

namespace {
// Text files up to this size are read whole; larger files go to the hex
// view, which reads only what it shows.
constexpr qint64 kViewerBytes = 4 * 1024 * 1024;

// The file's text, or nothing when it does not look like text.
std::optional<QString> DecodeText(const QByteArray& bytes) {
  // An odd byte count is no UTF-16 text: its last byte would be lost.
  if ((bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) && bytes.size() % 2 == 0) {
    QStringDecoder utf16(QStringConverter::Utf16);
    QString text = utf16(bytes);
    if (!utf16.hasError()) return text;
  }
  if (bytes.contains('\0')) return std::nullopt;
  // Stateless: a sequence cut short at the end is an error, not bytes kept
  // back for input that never comes.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  // Not UTF-8: an 8-bit text when control characters are rare.
  qsizetype controls = 0;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7f) ++controls;
  }
  if (controls * 100 > bytes.size()) return std::nullopt;
  return QString::fromLatin1(bytes);
}
}  // namespace

CTextView::CTextView(QWidget* parent) : QStackedWidget(parent) {
  trace_ = new QPlainTextEdit;
  trace_->setObjectName("traceArea");
  trace_->setAccessibleName("Network trace");
  trace_->setReadOnly(true);
  trace_->setLineWrapMode(QPlainTextEdit::NoWrap);
  trace_->installEventFilter(this);
  viewer_ = new QStackedWidget;
  viewer_->setObjectName("viewer");
  viewerText_ = new QPlainTextEdit;
  viewerText_->setObjectName("viewerText");
  viewerText_->setAccessibleName("File contents");
  viewerText_->setReadOnly(true);
  viewerText_->installEventFilter(this);
  image_ = new QLabel;
  image_->setObjectName("viewerImage");
  image_->setAccessibleName("File image");
  imageArea_ = new QScrollArea;
  imageArea_->setAccessibleName("File image");
  imageArea_->setWidget(image_);
  imageArea_->installEventFilter(this);
  hex_ = new CHexView;
  hex_->installEventFilter(this);
  viewer_->addWidget(viewerText_);
  viewer_->addWidget(imageArea_);
  viewer_->addWidget(hex_);
  addWidget(trace_);
  addWidget(viewer_);
}

void CTextView::showTrace() { setCurrentWidget(trace_); }
void CTextView::showViewer() { setCurrentWidget(viewer_); }

void CTextView::appendTrace(std::string_view bytes, std::string_view host, int session) {
  // A read may end inside a character: its first bytes wait for the rest
  // rather than show as two broken ones.
  std::string& unfinished = unfinished_[session];
  std::string joined = unfinished + std::string(bytes);
  unfinished = joined.substr(joined.size() - Utf8UnfinishedTail(joined));
  joined.resize(joined.size() - unfinished.size());
  if (unfinished.empty()) unfinished_.erase(session);
  const std::string text = TraceAreaLines(TraceText(joined), host);
  if (text.empty()) return;
  const auto kept = static_cast<std::size_t>(
      std::count_if(joined.begin(), joined.end(), [](char c) { return c != '\0'; }));
  if (TracePendingFull(pending_.size(), kept)) updateTrace();
  pending_ += text;
  updateTrace();
}

void CTextView::updateTrace() {
  if (pending_.empty()) return;
  // The area takes the focus, as the user is now watching the dialogue.
  if (trace_->isVisible()) trace_->setFocus();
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
  const QString out = QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size()));
  pending_.clear();
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  end.insertText(out);
  trace_->setTextCursor(end);
  trace_->ensureCursorVisible();
}

void CTextView::clearTrace() {
  trace_->clear();
  unfinished_.clear();
}

void CTextView::loadFile(const QString& path) {
  path_.clear();
  mode_ = ViewerMode::None;
  viewerText_->clear();
  image_->clear();
  hex_->close();
  if (path.isEmpty()) return;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return;
  QImageReader reader(path);
  if (reader.canRead()) {
    const QImage img = reader.read();
    if (!img.isNull()) {
      image_->setPixmap(QPixmap::fromImage(img));
      image_->adjustSize();
      viewer_->setCurrentWidget(imageArea_);
      mode_ = ViewerMode::Image;
      path_ = path;
      return;
    }
  }
  if (f.size() <= kViewerBytes) {
    // No more than the limit is read, also from a file that has grown since
    // its size was taken or that reports none (a pipe).
    QByteArray bytes;
    while (bytes.size() <= kViewerBytes) {
      const QByteArray more = f.read(kViewerBytes + 1 - bytes.size());
      if (more.isEmpty()) break;
      bytes += more;
    }
    // A read that failed part way would show part of the file as all of it.
    if (f.error() != QFileDevice::NoError) return;
    std::optional<QString> text;
    if (bytes.size() <= kViewerBytes) text = DecodeText(bytes);
    if (text) {
      viewerText_->setPlainText(*text);
      viewer_->setCurrentWidget(viewerText_);
      mode_ = ViewerMode::Text;
      path_ = path;
      return;
    }
  }
  f.close();
  if (!hex_->open(path)) return;
  viewer_->setCurrentWidget(hex_);
  mode_ = ViewerMode::Hex;
  path_ = path;
}

bool CTextView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
    emit tabFromText();
    return true;
  }
  return QStackedWidget::eventFilter(watched, event);
}

}  // namespace trelvo::ui
