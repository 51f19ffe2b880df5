// The bottom row of the explorer: the network trace area or the file
// contents viewer, never both.
#pragma once

#include <QStackedWidget>

#include <string>
#include <string_view>

class QPlainTextEdit;
class QLabel;

namespace trelvo::ui {

class CTextView : public QStackedWidget {
  Q_OBJECT
 public:
  explicit CTextView(QWidget* parent = nullptr);

  QPlainTextEdit* traceArea() const { return trace_; }
  void showTrace();
  void showViewer();
  // Control-connection bytes as the engine reports them (commands and
  // replies): they join the pending text, which updateTrace() moves into the
  // trace area.
  void appendTrace(std::string_view bytes);
  void updateTrace();
  void clearTrace();

  // The viewer shows a text file, or a note for what it cannot show; it
  // reports the path it loaded.
  void loadFile(const QString& path);
  QString loadedPath() const { return path_; }

 signals:
  void tabFromText();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* trace_;
  QPlainTextEdit* viewer_;
  QString path_;
  std::string pending_;
};

}  // namespace trelvo::ui
