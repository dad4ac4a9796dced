#pragma once

// The link a printed card's QR code holds when the sheet is made for a
// room (--join): the room's address with the card's serial in its query,
// which a phone's camera opens straight into following the card.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallumo {

// The longest address taken: with "&serial=" and a serial of 6 digits it
// still fits a version-5 code (84 bytes at level M), whose 37 modules keep
// to the printed code's place at 0.31 mm each.
inline constexpr std::size_t kMostJoinUrlBytes = 64;

// Whether `text` is all printable ASCII, no blank: safe to echo in a message.
bool PrintableWithoutBlanks(std::string_view text);

// Why `url` cannot be the address to join, or nothing when it can: it is
// printable ASCII with no blank, at most kMostJoinUrlBytes, http:// or
// https:// (in either case) with a host, and without a #fragment, where the
// serial could not follow.
std::optional<std::string> JoinUrlProblem(std::string_view url);

// `url`, which JoinUrlProblem takes, with "serial=" and `serial`
// percent-encoded added to its query ("http://h/?serial=0017",
// "http://h/?night=fri&serial=0017").
std::string JoinLink(std::string_view url, std::string_view serial);

}  // namespace tallumo
