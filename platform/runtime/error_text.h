#pragma once

#include <string>
#include <string_view>

namespace tallumo {

// The text the error box shows for an error's `message` (UTF-8): the message
// with a full stop added when its last character, taken whole, sorts above
// "." byte by byte. So "I/O エラー (103)" stays as it is, while a message
// ending in a letter or a Japanese character gets its ".".
std::string ErrorBoxText(std::string_view message);

}  // namespace tallumo
