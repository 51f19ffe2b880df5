// The bottom row of the explorer: the network trace area or the file
// contents viewer, never both.
#pragma once

#include <QStackedWidget>
#include <map>
#include <string>
#include <string_view>

class QPlainTextEdit;
class QLabel;
class QScrollArea;

namespace trelvo::ui {

class CHexView;

class CTextView : public QStackedWidget {
  Q_OBJECT
 public:
  explicit CTextView(QWidget* parent = nullptr);

  QPlainTextEdit* traceArea() const { return trace_; }
  void showTrace();
  void showViewer();
  // Control-connection bytes of one session as the engine reports them
  // (commands and replies): their lines join the pending text, which
  // updateTrace() moves into the trace area. `host`, when given, starts each
  // of them; `session` keeps apart the sessions' characters split between
  // two reports.
  void appendTrace(std::string_view bytes, std::string_view host = {}, int session = 0);
  void updateTrace();
  void clearTrace();

  // The viewer shows a text file (UTF-8, UTF-16 with its mark, else
  // Latin-1), an image Qt reads, or anything else in a hex view. It reports
  // the path it loaded: empty when the file could not be opened.
  enum class ViewerMode { None, Text, Image, Hex };
  void loadFile(const QString& path);
  QString loadedPath() const { return path_; }
  ViewerMode viewerMode() const { return mode_; }
  QPlainTextEdit* viewerText() const { return viewerText_; }
  CHexView* hexView() const { return hex_; }
  QLabel* imageLabel() const { return image_; }

 signals:
  void tabFromText();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* trace_;
  QStackedWidget* viewer_;
  QPlainTextEdit* viewerText_;
  QLabel* image_;
  QScrollArea* imageArea_;
  CHexView* hex_;
  QString path_;
  ViewerMode mode_ = ViewerMode::None;
  std::string pending_;
  // Per session, the first bytes of a character whose rest its next report
  // brings.
  std::map<int, std::string> unfinished_;
};

}  // namespace trelvo::ui
