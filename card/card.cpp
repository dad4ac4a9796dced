#include "card/card.h"

#include <utility>

namespace tallumo {
namespace {

constexpr std::string_view kMarkedText = "**";
constexpr std::string_view kFreeText = "FREE";

}  // namespace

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

void Card::ClearCard() { *this = Card{}; }

CardBuilder::CardBuilder(std::int32_t size) {
  card_.card_cols_ = size;
  card_.card_rows_ = size;
  card_.cells_.resize(static_cast<std::size_t>(size) *
                      static_cast<std::size_t>(size));
}

Card CardBuilder::TakeCard() && {
  // The rows not given: from (col_, row_) on in file order.
  for (std::int32_t col = 0; col < card_.card_cols_; ++col) {
    const std::int32_t first_row = col < col_ ? row_ + 1 : row_;
    for (std::int32_t row = first_row; row < card_.card_rows_; ++row) {
      card_.cells_[card_.IndexOf(col, row)] = Card::CellText{};
    }
  }
  return std::move(card_);
}

}  // namespace tallumo
