#include "platform/runtime/error_text.h"

#include <cstddef>

namespace tallumo {
namespace {

constexpr std::string_view kFullStop = ".";
constexpr std::size_t kMaxCharBytes = 4;

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool IsAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// The last UTF-8 character of a non-empty `text`, with its lead byte; a run
// of stray continuation bytes counts as one character of at most 4 bytes.
std::string_view LastCharacter(std::string_view text) {
  const std::size_t lowest = text.size() > kMaxCharBytes ? text.size() - kMaxCharBytes : 0;
  std::size_t start = text.size() - 1;
  while (start > lowest && IsContinuationByte(text[start])) --start;
  // An ASCII byte leads no sequence: the bytes after it stand alone.
  if (start + 1 < text.size() && IsAscii(text[start])) ++start;
  return text.substr(start);
}

}  // namespace

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // string_view compares bytes as unsigned values, as the rule wants.
  if (!message.empty() && LastCharacter(message) > kFullStop) {
    text += kFullStop;
  }
  return text;
}

}  // namespace tallumo
