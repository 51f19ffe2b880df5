// The program's icon, drawn: the same picture as share/org.trelvo.Trelvo.svg,
// from which the packaged PNG icons are made.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace trelvo::ui {

QPixmap AppIconPixmap(int size);
QIcon AppIcon();

}  // namespace trelvo::ui
