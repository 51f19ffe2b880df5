// The program's icon, drawn (the same picture as share/trelvo.svg).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace trelvo::ui {

QPixmap AppIconPixmap(int size);
QIcon AppIcon();

}  // namespace trelvo::ui
