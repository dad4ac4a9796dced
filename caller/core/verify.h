#pragma once

// The proof of a random game: the revealed seed must hash to the
// commitment, and its draw order must begin with the calls in the file.

#include <stdexcept>
#include <string>

#include "caller/core/game_file.h"

namespace tallumo::caller {

struct Verification {
  bool seed_matches = false;
  bool calls_match = false;
  std::string report;  // lines for standard output, each ended by LF
};

// Throws std::runtime_error when there is nothing to verify: a typed game,
// or a random one whose seed is not revealed yet.
Verification VerifyRecord(const GameRecord& record);

}  // namespace tallumo::caller
