#include "game/card_win.h"

#include <algorithm>
#include <utility>

namespace tallumo {

std::optional<std::int32_t> FirstWinCall(const MaskTable& table, const Card& card,
                                         const CalledList& called) {
  if (table.MaskCount() == 0) return std::nullopt;
  std::vector<std::int32_t> left = FreshCounts(table);
  std::int32_t at_one = 0;  // not needed here
  // The cells the calls mark, by the call that marks them; within a call
  // column by column, row by row, as the check marks them.
  std::vector<std::pair<std::int32_t, std::int32_t>> marked;
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      const std::int32_t cell = table.CellNumber({col, row});
      const std::string_view text = card.CardCells(col, row);
      if (ClassifyCell(text) != CellKind::kNumber) {
        CoverCell(table, left, cell, at_one);
      } else if (const std::int32_t call = called.FirstFieldOf(TrimText(text)); call > 0) {
        marked.emplace_back(call, cell);
      }
    }
  }
  if (DoneMask(left) >= 0) return 0;
  std::ranges::sort(marked);
  for (const auto& [call, cell] : marked) {
    if (CoverCell(table, left, cell, at_one) >= 0) return call;
  }
  return std::nullopt;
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
