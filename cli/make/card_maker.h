#pragma once

// Makes bingo cards: random, valid, and distinct within one run. The draws
// come from std::mt19937_64, whose sequence the C++ standard fixes, through
// our own unbiased bounded draw, so one seed gives the same cards with every
// standard library on every machine.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"

namespace tallumo {

enum class CardKind { k75Ball, k80Ball };

// What a kind of card holds: a size x size card whose column c takes
// distinct numbers from numbers_per_column * c + 1 to
// numbers_per_column * (c + 1), and, for free_centre, "FREE" at (2, 2).
struct CardRules {
  std::int32_t size;
  std::int32_t numbers_per_column;
  bool free_centre;
  std::string_view name;  // "75-ball"
};

CardRules RulesOf(CardKind kind);

// The most cards one run makes.
inline constexpr std::size_t kMaxCards = 100000;

// A number's cell text: right-aligned in 3 bytes, then a blank ("  7 ").
// 0 < number < 1000.
std::string NumberCellText(int number);

// A uniform draw from 0 to bound - 1 (bound > 0): draws below 2^64 mod bound
// are thrown back, so that every result has the same number of draws behind
// it.
std::uint64_t DrawBelow(std::mt19937_64& random, std::uint64_t bound);

// One random card of `kind`, the numbers of each column in random order.
Card MakeCard(CardKind kind, std::mt19937_64& random);

// `count` cards of `kind`, no two with the same texts in the same cells,
// drawn in order from a generator seeded with `seed`; a card equal to an
// earlier one is drawn again. The first k cards do not depend on `count`.
std::vector<Card> MakeDistinctCards(CardKind kind, std::size_t count, std::uint64_t seed);

}  // namespace tallumo
