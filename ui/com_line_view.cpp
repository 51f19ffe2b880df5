// clang-format off
// The interpreter's header comes before Qt's: the `emit` keyword macro of Qt
// would rewrite the interpreter's member of that name.
#include "cmdline/command_interpreter.h"
#include "ui/com_line_view.h"
// clang-format on

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>
#include <algorithm>

#include "profile/app_settings.h"
#include "ui/command_output_edit.h"
#include "ui/list_font.h"
#include "ui/text.h"

namespace trelvo::ui {

namespace {

// The form's controls in dialog units: label and input on one row, 12 high,
// the label 14 wide and the input 23 wide.
constexpr int kRowHeightDlu = 12;
constexpr int kLabelWidthDlu = 14;
constexpr int kInputWidthDlu = 23;

// Dialog units to pixels with the font's average character width (4 units)
// and height (8 units).
int DluX(const QFontMetrics& m, int units) { return m.averageCharWidth() * units / 4; }
int DluY(const QFontMetrics& m, int units) { return m.height() * units / 8; }

// The window's part of `?`: bye and quit only close here, the program goes on.
constexpr const char* kWindowHelp = "  bye, quit            close the connection\r\n";

QString Displayed(const std::string& area) {
  QString text = Q(area);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.remove(QLatin1Char('\r'));
  return text;
}

}  // namespace

CComLineView::CComLineView(QWidget* parent)
    : QWidget(parent), interpreter_(std::make_unique<CommandInterpreter>()) {
  InterpreterOptions options;
  options.echoInput = true;
  interpreter_->setOptions(options);
  FrontEnd frontEnd;
  frontEnd.moreHelp = kWindowHelp;
  // `set keep-times` and Options > Keep File Times are one setting.
  frontEnd.keepTimesChanged = [](bool on) {
    Settings().keepTimes = on;
    WriteKeepTimesSetting();
  };
  interpreter_->setFrontEnd(std::move(frontEnd));
  label_ = new QLabel("ftp>", this);
  label_->setObjectName("prompt");
  input_ = new QLineEdit(this);
  input_->setObjectName("input");
  input_->setAccessibleName("Command");
  const QFontMetrics m(font());
  // The label keeps room for its text where the font is wider than the
  // units allow.
  labelSize_ =
      QSize(std::max(DluX(m, kLabelWidthDlu), label_->sizeHint().width()), DluY(m, kRowHeightDlu));
  inputSize_ =
      QSize(DluX(m, kInputWidthDlu), std::max(DluY(m, kRowHeightDlu), input_->sizeHint().height()));
  labelSize_.setHeight(inputSize_.height());
  label_->setGeometry(0, 0, labelSize_.width(), labelSize_.height());
  input_->setGeometry(labelSize_.width(), 0, inputSize_.width(), inputSize_.height());

  // Every keystroke is only remembered; Enter runs the line. The
  // interpreter takes a text equal to the last as Enter: a keystroke that
  // gives it back (keys typed while a command ran were not taken) is not one.
  connect(input_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const std::string line = S(text);
    if (line != interpreter_->lastInputText()) interpreter_->inputChanged(line);
  });
  connect(input_, &QLineEdit::returnPressed, this, &CComLineView::onEnter);
}

CComLineView::~CComLineView() = default;

void CComLineView::focusInput() {
  input_->setFocus(Qt::OtherFocusReason);
  if (interpreter_->inputSelected()) input_->selectAll();
}

void CComLineView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!output_) {
    output_ = new CCommandOutputEdit(this);
    output_->setObjectName("output");
    output_->setAccessibleName("Command output");
    output_->setGeometry(0, 0, 10, 10);
    output_->show();
  }
  output_->setFont(FontFromLogFont(Settings().listFont));
  layoutControls();
}

void CComLineView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutControls();
}

void CComLineView::layoutControls() {
  const int w = width();
  const int h = height();
  if (w <= 0 || h <= 0 || !output_) return;
  const int outputWidth = w - 6;
  const int outputHeight = h - inputSize_.height() - 12;
  if (outputWidth > 0 && outputHeight > 0) output_->setGeometry(0, 0, outputWidth, outputHeight);
  const int y = output_->height() + 4;
  if (y <= 0) return;
  const int labelWidth = labelSize_.width();
  if (labelWidth > 0) label_->setGeometry(2, y, labelWidth, inputSize_.height());
  const int inputWidth = w - labelWidth - 13;
  if (inputWidth > 0) input_->setGeometry(labelWidth + 2, y, inputWidth, labelSize_.height());
}

void CComLineView::onEnter() {
  interpreter_->setKeepTimes(Settings().keepTimes);
  const CommandOutcome outcome = interpreter_->enterLine(S(input_->text()));
  if (outcome.outputShown) {
    showOutput();
  } else if (outcome.ran) {
    // Ended in a message box: only the echoed line is new, and the input
    // keeps its selection.
    showArea();
  }
}

void CComLineView::showOutput() {
  if (!output_) return;
  output_->setFocus(Qt::OtherFocusReason);
  showArea();
  input_->setFocus(Qt::OtherFocusReason);
  input_->selectAll();
}

void CComLineView::showArea() {
  if (!output_) return;
  output_->setPlainText(Displayed(interpreter_->outputArea()));
  QTextCursor end = output_->textCursor();
  end.movePosition(QTextCursor::End);
  output_->setTextCursor(end);
  output_->ensureCursorVisible();
}

}  // namespace trelvo::ui
