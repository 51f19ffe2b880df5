// Text between the cores' single-byte strings and Qt's strings (UTF-8 on
// this platform).
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "model/shown_text.h"

namespace trelvo::ui {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string S(const QString& s) { return s.toStdString(); }

// A name from a server or the disk as the lists show it: UTF-8, with bytes
// that are not UTF-8 escaped so that two such names never look alike.
inline QString Shown(std::string_view name) { return Q(EscapeInvalidUtf8(name)); }

}  // namespace trelvo::ui
