#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tallumo {

// The text the error box shows for an error's `message` (UTF-8): the message
// with a full stop added when its last character, taken whole, sorts above
// "." byte by byte. So "I/O エラー (103)" stays as it is, while a message
// ending in a letter or a Japanese character gets its ".".
std::string ErrorBoxText(std::string_view message);

// The system's text for errno `error`, in the user's locale (the program
// calls setlocale first). Safe to call from any thread.
std::string ErrnoText(int error);

// The errno behind `error`, 0 when there is none: an IoError's system
// error, a std::system_error's code of the system's own errors, ENOMEM for
// std::bad_alloc.
int ErrnoOf(const std::exception& error);

// How the message of an error with no errno behind it is worded.
enum class OwnWords {
  kAsThrown,       // its own message as it stands
  kAsTheBoxShows,  // through ErrorBoxText
};

// The one message every program gives a person for `error`: the system's
// text for the errno behind it, else its own message in `own` words.
std::string ExceptionText(const std::exception& error, OwnWords own = OwnWords::kAsThrown);

}  // namespace tallumo
