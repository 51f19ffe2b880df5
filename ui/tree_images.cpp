/*
 * Draws the small pictures that stand before each tree line, on demand and from a fixed table of
 * specs keyed by image id. Each spec gives the width, which style icon to paint, whether a plus or
 * minus box appears, the x positions of box and picture, and which dotted connectors to draw. Draw
 * paints connectors first, then the box, then the picture, so later parts cover earlier ones.
 * TreeImagePixmap keeps every drawn pixmap in a function-local cache, so each known id is painted
 * once per run.
 */
#include "ui/tree_images.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>

namespace trelvo::ui {

namespace {

// Every picture is this tall and every icon this wide; only the width varies per spec.
constexpr int kHeight = 16;
constexpr int kIcon = 16;

enum class Box { None, Plus, Minus };
enum class Picture { Drive, Computer, Computers, FolderOpen, FolderUp, FolderClosed, FolderLink };

// Entries that stop after iconX take the defaults below, so an entry with six values has no tint,
// no trunk and a dotted connector.
struct ImageSpec {
  int id;
  int width;
  Picture picture;
  Box box;
  int boxX;                  // left of the plus / minus box
  int iconX;                 // left of the picture
  bool host = false;         // drawn in magenta
  bool trunk = false;        // a vertical connector at the left
  bool trunkGoesOn = false;  // ... continuing below the line
  bool dots = true;          // a dotted connector from the box to the picture
};

// Each id appears once; lookups scan this table in order.
constexpr ImageSpec kSpecs[] = {
    {147, 38, Picture::Drive, Box::Plus, 2, 20},
    {153, 38, Picture::Drive, Box::Minus, 2, 20},
    {180, 38, Picture::Drive, Box::Plus, 2, 20, true},
    {179, 38, Picture::Drive, Box::Minus, 2, 20, true},
    {186, 35, Picture::Computer, Box::Plus, 2, 18},
    {187, 35, Picture::Computer, Box::Minus, 2, 18},
    {188, 37, Picture::Computers, Box::None, 0, 19, false, false, false, false},
    {151, 38, Picture::FolderUp, Box::None, 0, 20, false, false, false, false},
    {143, 57, Picture::FolderOpen, Box::None, 20, 39},
    {159, 57, Picture::FolderOpen, Box::Minus, 20, 39},
    {160, 57, Picture::FolderOpen, Box::Plus, 20, 39},
    {140, 80, Picture::FolderClosed, Box::Plus, 40, 62, false, true, true},
    {154, 80, Picture::FolderClosed, Box::Plus, 40, 62, false, true, false},
    {155, 80, Picture::FolderClosed, Box::None, 40, 62, false, true, true},
    {164, 80, Picture::FolderClosed, Box::None, 40, 62, false, true, false},
    {226, 80, Picture::FolderLink, Box::None, 40, 62, false, true, true},
    {227, 80, Picture::FolderLink, Box::None, 40, 62, false, true, false},
};

// A linear scan, reached only on a cache miss.
const ImageSpec* Find(int id) {
  for (const ImageSpec& s : kSpecs)
    if (s.id == id) return &s;
  return nullptr;
}

QIcon StyleIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

void DrawPicture(QPainter& p, const ImageSpec& s) {
  const QRect r(s.iconX, 0, kIcon, kHeight);
  switch (s.picture) {
    case Picture::Drive:
      StyleIcon(QStyle::SP_DriveHDIcon).paint(&p, r);
      break;
    case Picture::Computer:
      StyleIcon(QStyle::SP_ComputerIcon).paint(&p, r);
      break;
    case Picture::Computers:
      // Two smaller computer icons overlap: a 12-pixel one starting 4 pixels left of iconX and a
      // 13-pixel one 5 pixels right of it, one pixel lower.
      StyleIcon(QStyle::SP_ComputerIcon).paint(&p, QRect(s.iconX - 4, 2, 12, 12));
      StyleIcon(QStyle::SP_ComputerIcon).paint(&p, QRect(s.iconX + 5, 3, 13, 13));
      break;
    case Picture::FolderOpen:
      StyleIcon(QStyle::SP_DirOpenIcon).paint(&p, r);
      break;
    case Picture::FolderUp: {
      StyleIcon(QStyle::SP_DirOpenIcon).paint(&p, r);
      // An up arrow over the folder's left half.
      p.setPen(QPen(QColor(0, 0, 160), 1.5));
      // For the folder-up spec, iconX 20 gives x 13: the shaft runs at x 16 from y 13 up to y 3,
      // and the two head strokes end at x 13 and x 19, y 6.5.
      const int x = s.iconX - 7;
      p.drawLine(QPointF(x + 3, 13), QPointF(x + 3, 3));
      p.drawLine(QPointF(x + 3, 3), QPointF(x, 6.5));
      p.drawLine(QPointF(x + 3, 3), QPointF(x + 6, 6.5));
      break;
    }
    case Picture::FolderClosed:
      StyleIcon(QStyle::SP_DirClosedIcon).paint(&p, r);
      break;
    case Picture::FolderLink:
      StyleIcon(QStyle::SP_DirLinkIcon).paint(&p, r);
      break;
  }
  if (s.host) {
    // Hosts are the drive picture in magenta.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(r, QColor(255, 0, 255, 150));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
}

void DrawBox(QPainter& p, int x, Box box) {
  // An 8-pixel box from y 3, whose middle row 7 is the row every horizontal connector uses; the
  // minus stroke spans x+2 to x+6 and the plus adds a vertical one.
  const QRect r(x, 3, 8, 8);
  p.setPen(QColor(128, 128, 128));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setPen(Qt::black);
  p.drawLine(x + 2, 7, x + 6, 7);
  if (box == Box::Plus) p.drawLine(x + 4, 5, x + 4, 9);
}

QPixmap Draw(const ImageSpec& s) {
  // The pixmap starts transparent so only the drawn strokes and icons show over the row's
  // background.
  QPixmap pm(s.width, kHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QPen dotted(QColor(128, 128, 128), 1, Qt::DotLine);
  if (s.trunk) {
    // The branch line from the parent down to this folder.
    const int tx = 30;
    p.setPen(dotted);
    // trunkGoesOn carries the line to the bottom row so it meets the next line's picture;
    // otherwise it ends at row 7, forming an L.
    p.drawLine(tx, 0, tx, s.trunkGoesOn ? kHeight - 1 : 7);
    p.drawLine(tx, 7, s.iconX - 1, 7);
  } else if (s.dots && s.box != Box::None) {
    p.setPen(dotted);
    // Starts just past the box's right edge; for a drive spec, from x 11 to x 19.
    p.drawLine(s.boxX + 9, 7, s.iconX - 1, 7);
  } else if (s.dots) {
    p.setPen(dotted);
    // Without a box, a half-height vertical line comes down from the top at boxX + 4 and turns
    // toward the picture; for the open-folder spec at boxX 20 that is x 24, then across to x 38.
    p.drawLine(s.boxX + 4, 0, s.boxX + 4, 7);
    p.drawLine(s.boxX + 4, 7, s.iconX - 1, 7);
  }
  // Trunk specs all place their box at 40, which is where the box is drawn.
  if (s.box != Box::None) DrawBox(p, s.trunk ? 40 : s.boxX, s.box);
  DrawPicture(p, s);
  return pm;
}

}  // namespace

const QPixmap& TreeImagePixmap(int imageId) {
  static QHash<int, QPixmap> cache;
  static const QPixmap none;
  auto it = cache.find(imageId);
  if (it != cache.end()) return *it;
  const ImageSpec* s = Find(imageId);
  // An unknown id gets the shared null pixmap and is not cached, so each such call repeats the
  // scan.
  if (!s) return none;
  return *cache.insert(imageId, Draw(*s));
}

}  // namespace trelvo::ui
