// The command line's form: the output area on top and, below it, the prompt
// label "ftp>" and the one-line input. Typing only changes the input; Enter
// runs the line through the interpreter (the one trelvo-cli runs), shows it
// as "ftp> LINE" with its output and selects the line, so typing replaces it
// and Enter repeats it.
#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;

namespace trelvo {
class CommandInterpreter;
}

namespace trelvo::ui {

class CCommandOutputEdit;

class CComLineView : public QWidget {
  Q_OBJECT
 public:
  explicit CComLineView(QWidget* parent = nullptr);
  ~CComLineView() override;

  QLabel* promptLabel() const { return label_; }
  QLineEdit* input() const { return input_; }
  // Made when the view is first shown; null before.
  CCommandOutputEdit* output() const { return output_; }
  CommandInterpreter& interpreter() { return *interpreter_; }

  void focusInput();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onEnter();
  void showOutput();
  void showArea();
  void layoutControls();

  QLabel* label_;
  QLineEdit* input_;
  CCommandOutputEdit* output_ = nullptr;
  QSize labelSize_;
  QSize inputSize_;
  std::unique_ptr<CommandInterpreter> interpreter_;
};

}  // namespace trelvo::ui
