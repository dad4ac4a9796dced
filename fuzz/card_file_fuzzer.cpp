// The card file's bytes in memory: the input read as a card file and
// checked with a called list taken from the input. The card lines counted,
// the card cut and the status texts must be what the rules make of the
// input. fuzz_card_save takes the same inputs through real files.

#include <cstdint>
#include <string_view>

#include "card/card.h"
#include "card/card_file.h"
#include "fuzz/card_rules.h"

namespace {

// Larger cards take long to check and tell nothing new.
constexpr std::int64_t kLargestCard = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallumo;
  using namespace tallumo::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> card_lines = CardLinesOf(input);
  const std::int64_t lines = CountCardLines(input);
  Require(lines == static_cast<std::int64_t>(card_lines.size()), "the card lines counted");
  if (lines > kLargestCard) return 0;
  Card card = CutCardLines(input, lines);
  ModelCard expected = CutModel(card_lines);
  Require(SameCard(card, expected), "the card the rules cut from the bytes");
  CheckAgainstModel(card, expected, CalledListOf(input));
  return 0;
}
