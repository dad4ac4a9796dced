#include "game/card_win.h"

#include <algorithm>

namespace tallumo {

std::optional<std::int32_t> FirstWinCall(const Pattern& pattern, const Card& card,
                                         const CalledList& called) {
  // A mask is covered after the last call that marks one of its cells; the
  // win comes with the mask that needs the earliest such call.
  std::optional<std::int32_t> first;
  pattern.VisitMasks(card.CardCols(), [&](const Mask& mask) {
    std::int32_t last_needed = 0;
    for (const Cell& cell : mask) {
      const std::string_view text = card.CardCells(cell.col, cell.row);
      if (ClassifyCell(text) != CellKind::kNumber) continue;
      const std::int32_t call = called.FirstFieldOf(TrimText(text));
      // Never covered, or not before the win found so far.
      if (call == 0 || (first && call >= *first)) return true;
      last_needed = std::max(last_needed, call);
    }
    first = last_needed;
    return last_needed > 0;  // covered before any call: none comes sooner
  });
  return first;
}

std::vector<std::string> ReadCallLines(std::string_view text) {
  std::vector<std::string> calls;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line = line.substr(0, line.find('#'));
    line = TrimText(line);
    if (!line.empty()) calls.emplace_back(line);
  }
  return calls;
}

}  // namespace tallumo
