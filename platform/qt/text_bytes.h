#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tallumo {

// The one conversion between the program's byte texts and Qt's strings, in
// the locale's code page. Bytes that do not decode become U+FFFD: nothing
// is dropped.
QString BytesToQString(std::string_view bytes);
std::string QStringToBytes(const QString& text);

}  // namespace tallumo
