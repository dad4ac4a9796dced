#pragma once

// The claim code of a printed card: six characters printed beside its
// serial, which a phone must give to claim that card. Made from the run's
// seed, so that only the sheet's holder knows it.

#include <cstddef>
#include <string>
#include <string_view>

namespace tallumo {

inline constexpr std::size_t kClaimCodeLength = 6;
// No 0, O, 1, I or L: a code is read off paper and typed on a phone.
inline constexpr std::string_view kClaimCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

// The code of the card `serial` of the run with `seed`: a keyed BLAKE2b of
// the serial, keyed by the seed's bytes. The same seed and serial give the
// same code; without the seed it cannot be guessed.
std::string MakeClaimCode(std::string_view seed, std::string_view serial);
// A typed code trimmed and upper-cased; empty when it is not a code (wrong
// length or characters).
std::string NormalClaimCode(std::string_view typed);
// 64 lower-case hex digits of SHA-256 of the normal code: what the caller
// tells the room, so the room never holds the code itself.
std::string ClaimCodeDigest(std::string_view code);
// Whether `typed` is the code of `digest_hex`, compared in constant time;
// false for an empty or invalid code.
bool ClaimCodeMatches(std::string_view digest_hex, std::string_view typed);

// The card file's line for `code`: "# code K7Q2PX".
std::string ClaimCodeLine(std::string_view code);
// Whether `line` is a card file's code line ("# code ...", trimmed), valid
// or not.
bool IsClaimCodeLine(std::string_view line);
// The normal code of a code line; empty when `line` is no code line or its
// code is not a valid one.
std::string ClaimCodeOfLine(std::string_view line);

}  // namespace tallumo
