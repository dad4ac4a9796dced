#include "card/card.h"

#include <algorithm>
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
      cells_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), CellText{}) {}

void Card::ClearCard() { *this = Card{}; }

CardBuilder::CardBuilder(std::int32_t size) {
  const auto cells = static_cast<std::size_t>(size);
  card_.card_cols_ = size;
  card_.card_rows_ = size;
  card_.cells_.resize(cells * cells);
  band_.resize(cells * static_cast<std::size_t>(std::min(size, kBandRows)));
}

void CardBuilder::FlushBand() {
  const auto size = static_cast<std::size_t>(card_.card_cols_);
  const std::size_t rows = (filled_ + size - 1) / size;
  for (std::size_t col = 0; col < size; ++col) {
    Card::CellText* column = &card_.cells_[col * size + band_row_];
    for (std::size_t row = 0; row < rows; ++row) {
      const std::size_t given = row * size + col;
      column[row] = given < filled_ ? band_[given] : Card::CellText{};
    }
  }
  band_row_ += static_cast<std::int32_t>(rows);
  filled_ = 0;
}

Card CardBuilder::TakeCard() && {
  if (filled_ != 0) FlushBand();
  const auto size = static_cast<std::size_t>(card_.card_cols_);
  for (std::size_t col = 0; col < size; ++col) {
    for (std::size_t row = band_row_; row < size; ++row) {
      card_.cells_[col * size + row] = Card::CellText{};
    }
  }
  return std::move(card_);
}

}  // namespace tallumo
