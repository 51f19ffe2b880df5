// The pictures of the tree lines, drawn by the program: each is 16 pixels
// high and as wide as its role needs, with the indentation, connector lines
// and plus or minus box drawn into it.
#pragma once

#include <QPixmap>

namespace trelvo::ui {

// The picture of an image id, as wide as TreeImageWidth of the core says
// (made once, then shared); a null pixmap for an unknown id.
const QPixmap& TreeImagePixmap(int imageId);

}  // namespace trelvo::ui
