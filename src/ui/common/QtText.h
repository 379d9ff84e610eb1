#pragma once
// Conversions between our UTF-16 text and Qt's.
#include <QString>
#include <string>
#include <string_view>

namespace btd {

inline QString Qs(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string U16(const QString& text) { return text.toStdU16String(); }

}  // namespace btd
