#pragma once

// The link a printed card's QR code holds when the sheet is made for a
// room (--join): the room's address with the card's serial and claim code
// in its query, which a phone's camera opens straight into following the
// card, ready to claim it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallumo {

// The longest address taken: with "&serial=", a serial of 6 digits and
// "&code=" and a claim code it still fits a version-6 code (106 bytes at
// level M), whose 41 modules keep to the printed code's place at 0.28 mm
// each.
inline constexpr std::size_t kMostJoinUrlBytes = 64;

// Whether `text` is all printable ASCII, no blank: safe to echo in a message.
bool PrintableWithoutBlanks(std::string_view text);

// Why `url` cannot be the address to join, or nothing when it can: it is
// printable ASCII with no blank, at most kMostJoinUrlBytes, http:// or
// https:// (in either case) with a host, and without a #fragment, where the
// serial could not follow.
std::optional<std::string> JoinUrlProblem(std::string_view url);

// `url`, which JoinUrlProblem takes, with "serial=" and `serial`, then
// "code=" and `code` when it is not empty, percent-encoded, added to its
// query ("http://h/?serial=0017&code=K7Q2PX",
// "http://h/?night=fri&serial=0017&code=K7Q2PX").
std::string JoinLink(std::string_view url, std::string_view serial, std::string_view code);

}  // namespace tallumo
