#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tallumo {

// The one conversion between the program's byte texts and Qt's strings:
// UTF-8, which is what Qt 6 on Linux takes every locale's 8-bit encoding to
// be. Bytes that do not decode become U+FFFD: nothing is dropped.
QString BytesToQString(std::string_view bytes);
std::string QStringToBytes(const QString& text);

// A card cell's bytes as shown. Cards made on a Japanese Windows system are
// in its Shift-JIS code page (932): bytes that are not UTF-8 but decode
// cleanly as that code page are shown as such; anything else is shown as
// BytesToQString shows it.
QString CellTextToQString(std::string_view bytes);

}  // namespace tallumo
