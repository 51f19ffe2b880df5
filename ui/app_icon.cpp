/*
 * Paints the program icon in code on a 64-unit grid scaled to the requested pixel size. It then
 * gathers four sizes of that picture into one QIcon.
 */
#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace trelvo::ui {

QPixmap AppIconPixmap(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // All coordinates below are in a 64 by 64 space. At size 16 the factor is 0.25, so the 56-wide
  // frame becomes 14 pixels.
  p.scale(size / 64.0, size / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2f, 0x5d, 0x8a));
  p.drawRoundedRect(QRectF(4, 8, 56, 48), 5, 5);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(8, 16, 22, 36), 2, 2);
  p.drawRoundedRect(QRectF(34, 16, 22, 36), 2, 2);
  p.setBrush(QColor(0x9c, 0xc3, 0xe6));
  p.drawRect(QRectF(8, 11, 48, 3));
  p.setPen(QPen(QColor(0x2f, 0x5d, 0x8a), 2));
  // The same four text lines are drawn on each white panel, offset to x 12 and x 38.
  for (int x : {12, 38}) {
    p.drawLine(QPointF(x, 22), QPointF(x + 14, 22));
    p.drawLine(QPointF(x, 28), QPointF(x + 10, 28));
    p.drawLine(QPointF(x, 34), QPointF(x + 14, 34));
    p.drawLine(QPointF(x, 40), QPointF(x + 8, 40));
  }
  QPainterPath arrow;
  arrow.moveTo(26, 46);
  arrow.lineTo(38, 46);
  arrow.moveTo(34, 42);
  arrow.lineTo(38, 46);
  arrow.lineTo(34, 50);
  p.setPen(QPen(QColor(0, 0xc0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  return pm;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(AppIconPixmap(size));
  return icon;
}

}  // namespace trelvo::ui
