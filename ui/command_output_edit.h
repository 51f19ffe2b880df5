// The command line's output area: read-only text with both scroll bars. It
// passes every key on except Alt+Enter, which does nothing here.
#pragma once

#include <QPlainTextEdit>

namespace trelvo::ui {

class CCommandOutputEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CCommandOutputEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};

}  // namespace trelvo::ui
