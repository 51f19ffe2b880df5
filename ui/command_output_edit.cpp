/*
 * Sets up the read-only output pane with no line wrap and both scroll bars always on. It copies
 * the active highlight colours into the inactive group, so a selection still shows while focus is
 * elsewhere. Presses and releases of Return or Enter with Alt held are accepted and dropped; every
 * other key goes to QPlainTextEdit.
 */
#include "ui/command_output_edit.h"

#include <QKeyEvent>

namespace trelvo::ui {

namespace {

// Matches both the main Return key and keypad Enter. Alt is tested as a mask, so Alt with Shift or
// Ctrl added also matches.
bool IsAltEnter(const QKeyEvent* event) {
  return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
         (event->modifiers() & Qt::AltModifier);
}

}  // namespace

CCommandOutputEdit::CCommandOutputEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The selection stays visible when the input line has the focus.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);
}

void CCommandOutputEdit::keyPressEvent(QKeyEvent* event) {
  if (IsAltEnter(event)) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void CCommandOutputEdit::keyReleaseEvent(QKeyEvent* event) {
  if (IsAltEnter(event)) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyReleaseEvent(event);
}

}  // namespace trelvo::ui
