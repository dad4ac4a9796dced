// The called list against a fixed card: the input is the text of the
// called-numbers box. The status texts, the hits and their order, and the
// card afterwards must be what the rules make of it.

#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card.h"
#include "card/number_check.h"
#include "fuzz/card_rules.h"

namespace tallumo::fuzz {
namespace {

// Every kind of cell a card file can give: numbers with and without
// blanks, short and empty cells, blanks and control bytes only, a hit and
// the free cell in their written and trimmed forms, high bytes, a comma.
constexpr std::string_view kCells[] = {
    "  1 ", " 12 ",   "12",   "  5",      "5",      "",     "    ", "\t\x01 ", " ** ",
    "**",   "FREE",   "free", "\x82\x4f", " \xff ", "1,2",  " 05 ", " 75 ",    "7",
    " 7 ",  "  \x1f", "|  |", "\n12\n",   "FREE",   " 12 ", "-1",   " +1 ",    "0",
    "00",   "a",      " A ",  "1 2",      "  75",   " 3  ", "3",    " 33 ",    "333",
};
constexpr std::int32_t kSize = 6;
static_assert(std::size(kCells) == kSize * kSize);

Card FixedCard() {
  Card card(kSize);
  for (std::int32_t col = 0; col < kSize; ++col) {
    for (std::int32_t row = 0; row < kSize; ++row) {
      card.SetCardCell(col, row, kCells[col * kSize + row]);
    }
  }
  return card;
}

}  // namespace
}  // namespace tallumo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallumo;
  using namespace tallumo::fuzz;
  const std::string_view called(reinterpret_cast<const char*>(data), size);
  static const Card kFixedCard = FixedCard();
  static const ModelCard kFixedModel = ModelOf(kFixedCard);
  Card card = kFixedCard;
  ModelCard expected = kFixedModel;
  CheckAgainstModel(card, expected, called);
  return 0;
}
