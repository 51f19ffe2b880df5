// The list font between its stored 60-byte record and a QFont. A face that
// is not installed falls back to the system's sans font.
#pragma once

#include <QFont>

#include "profile/app_settings.h"

namespace trelvo::ui {

QFont FontFromLogFont(const LogFont& record);
// Keeps the record's other fields as they were.
LogFont LogFontFromFont(const QFont& font, LogFont base);

}  // namespace trelvo::ui
