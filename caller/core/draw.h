#pragma once

// The random draw, fair and provably so: a 256-bit seed drawn from the
// system's random source fixes the whole order of the balls before the
// first call; the SHA-256 of the seed is published at the start, the seed
// at the end, and anyone can recompute the order from it.
//
// The order of `count` balls from a seed:
//   1. S = randombytes_buf_deterministic(L, seed) (libsodium: ChaCha20,
//      IETF variant, the seed as key, the nonce "LibsodiumDRG"), for an L
//      large enough; a longer L gives the same first bytes.
//   2. a = [1, 2, ..., count].
//   3. For i = count - 1 down to 1: take the next 4 bytes of S as x, a
//      little-endian unsigned 32-bit number; when x >= 2^32 - (2^32 mod
//      (i + 1)) throw x away and take the next 4; then j = x mod (i + 1),
//      and swap a[i] and a[j].
//   4. The balls are called in the order a[0], a[1], ..., a[count - 1].

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallumo::caller {

using Seed = std::array<std::uint8_t, 32>;

// 32 bytes from getrandom(2). Throws IoError when the system gives none.
Seed DrawSeed();

// The SHA-256 of the seed's 32 bytes, as 64 lower-case hex digits.
std::string Commitment(const Seed& seed);

// The SHA-256 of `bytes`, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// The seed as 64 lower-case hex digits, and back (either case).
std::string SeedHex(const Seed& seed);
std::optional<Seed> SeedFromHex(std::string_view hex);

// The balls 1 to `count` in the order the seed calls them (above).
std::vector<int> DrawOrder(const Seed& seed, int count);

}  // namespace tallumo::caller
