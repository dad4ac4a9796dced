#pragma once

// A ball typed by the host ("7", "B7", "b 7"), on the kinds' rules.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/bingo_kind.h"

namespace tallumo::caller {

// An action that is refused, and why, in words for the host.
struct Refusal {
  std::string message;
  // What the room tells its player of a refused deal: "closed" (the host
  // closed dealing), "full" (the game dealt its most); empty for any other.
  std::string reason = {};
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// `text` in double quotes, as refusals and the game file's errors show what
// was typed or read.
inline std::string InQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Reads what the host typed: a number, in 75-ball optionally after its
// column's letter (either case, blanks allowed between). `called` is the
// balls called so far; one of them, or a ball outside the kind, is refused.
std::variant<int, Refusal> ParseTypedBall(BingoKind kind, std::string_view typed,
                                          const std::vector<int>& called);

}  // namespace tallumo::caller
