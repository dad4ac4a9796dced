#include "card/card.h"

#include <algorithm>

namespace tallumo {
namespace {

constexpr std::string_view kMarkedText = "**";
constexpr std::string_view kFreeText = "FREE";

}  // namespace

bool TextsMatch(std::string_view a, std::string_view b) {
  return TrimText(a) == TrimText(b);
}

CellKind ClassifyCell(std::string_view text) {
  const std::string_view trimmed = TrimText(text);
  if (trimmed == kMarkedText) return CellKind::kMarked;
  if (trimmed == kFreeText) return CellKind::kFree;
  return CellKind::kNumber;
}

Card::Card(std::int32_t size)
    : card_cols_(size),
      card_rows_(size),
      cells_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
             CellText{}) {}

void Card::SetCardCell(std::int32_t col, std::int32_t row,
                       std::string_view text) {
  assert(text.size() <= kCellBytes);
  CellText& cell = cells_[IndexOf(col, row)];
  cell = CellText{};
  const std::size_t size = std::min(text.size(), kCellBytes);
  std::copy_n(text.data(), size, cell.bytes);
  cell.size = static_cast<std::uint8_t>(size);
}

void Card::ClearCard() { *this = Card{}; }

}  // namespace tallumo
