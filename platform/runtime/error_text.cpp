#include "platform/runtime/error_text.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/runtime/io_error.h"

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

// GNU's strerror_r gives its text back; the XSI one fills the buffer.
[[maybe_unused]] const char* ErrorTextOf(const char* given, const char* /*buffer*/) {
  return given;
}
[[maybe_unused]] const char* ErrorTextOf(int /*result*/, const char* buffer) { return buffer; }

}  // namespace

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // string_view compares bytes as unsigned values, as the rule wants.
  if (!message.empty() && LastCharacter(message) > kFullStop) {
    text += kFullStop;
  }
  return text;
}

std::string ErrnoText(int error) {
  char buffer[256] = "";
  return ErrorTextOf(::strerror_r(error, buffer, sizeof buffer), buffer);
}

int ErrnoOf(const std::exception& error) {
  if (const auto* io_error = dynamic_cast<const IoError*>(&error)) return io_error->SystemError();
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const std::error_category& category = system->code().category();
    if (category == std::generic_category() || category == std::system_category()) {
      return system->code().value();
    }
    return 0;
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return ENOMEM;
  return 0;
}

std::string ExceptionText(const std::exception& error, OwnWords own) {
  if (const int system_error = ErrnoOf(error); system_error != 0) return ErrnoText(system_error);
  return own == OwnWords::kAsTheBoxShows ? ErrorBoxText(error.what()) : error.what();
}

}  // namespace tallumo
