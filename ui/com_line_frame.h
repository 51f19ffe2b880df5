// The command-line window: a child of the main frame's central area with the
// form view as its only content and "Command Line" as its title.
#pragma once

#include <QWidget>

namespace trelvo::ui {

class CComLineView;

class CComLineFrame : public QWidget {
  Q_OBJECT
 public:
  explicit CComLineFrame(QWidget* parent = nullptr);
  CComLineView* view() const { return view_; }

 private:
  CComLineView* view_;
};

}  // namespace trelvo::ui
