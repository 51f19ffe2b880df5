// Text between the cores' single-byte strings and Qt's strings (UTF-8 on
// this platform).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace trelvo::ui {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace trelvo::ui
