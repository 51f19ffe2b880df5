/*
 * Converts the stored font record to a QFont and back. Only the face, the pixel height, the weight
 * and the three style flags are mapped; every other field of the record passes through
 * LogFontFromFont unchanged from its base argument.
 */
#include "ui/list_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <algorithm>

#include "ui/text.h"

namespace trelvo::ui {

namespace {
constexpr int kNormalWeight = 400;
constexpr int kBoldWeight = 700;
}  // namespace

QFont FontFromLogFont(const LogFont& record) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  const QString face = Q(record.faceName.view());
  if (!face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive))
    font.setFamily(face);
  // A negative height is the character height, a positive one the cell
  // height; both are pixels on the screen.
  int pixels = record.height < 0 ? -record.height : record.height;
  if (pixels > 0) font.setPixelSize(pixels);
  // Any weight below 700 comes back as normal, so a record with weight 600 reads as not bold and
  // is written back as 400.
  font.setBold(record.weight >= kBoldWeight);
  font.setItalic(record.italic != 0);
  font.setUnderline(record.underline != 0);
  font.setStrikeOut(record.strikeOut != 0);
  return font;
}

LogFont LogFontFromFont(const QFont& font, LogFont base) {
  int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  base.height = -std::max(1, pixels);
  base.weight = font.bold() ? kBoldWeight : kNormalWeight;
  base.italic = font.italic() ? 1 : 0;
  base.underline = font.underline() ? 1 : 0;
  base.strikeOut = font.strikeOut() ? 1 : 0;
  // Only the first 31 chars of the converted family name are stored.
  base.faceName = S(font.family()).substr(0, 31);
  return base;
}

}  // namespace trelvo::ui
