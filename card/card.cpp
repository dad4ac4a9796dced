#include "card/card.h"

namespace tallumo {

CellKind ClassifyCell(std::string_view text) {
  const std::string_view trimmed = TrimText(text);
  if (trimmed == kMarkedText) return CellKind::kMarked;
  if (trimmed == kFreeText) return CellKind::kFree;
  return CellKind::kNumber;
}

Card::Card(std::int32_t size)
    : card_cols_(size),
      card_rows_(size),
      cells_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size)) {}

void Card::ClearCard() { *this = Card{}; }

}  // namespace tallumo
