#include "card/card.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
      cells_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), CellText{}) {}

void Card::ClearCard() { *this = Card{}; }

CardBuilder::CardBuilder(std::int32_t size, RowLayout layout) : layout_(layout) {
  const auto cells = static_cast<std::size_t>(size);
  card_.card_cols_ = size;
  card_.card_rows_ = size;
  card_.cells_.resize(cells * cells);
  if (size == 0) return;
  row_bytes_ = layout.first + layout.stride * (cells - 1) + kCellBytes;
  const std::size_t band_rows =
      std::min(cells, std::max(kBandRowsAtLeast, kBandBytes / row_bytes_));
  band_ = std::make_unique_for_overwrite<char[]>(band_rows * row_bytes_);
  band_lengths_.resize(band_rows);
}

void CardBuilder::AddRow(std::string_view text) {
  char* const row = &band_[static_cast<std::size_t>(filled_) * row_bytes_];
  const std::size_t kept = std::min(text.size(), row_bytes_);
  std::memcpy(row, text.data(), kept);
  // The bytes past the text read as the 0s of a cell's unused bytes.
  std::memset(row + kept, 0, row_bytes_ - kept);
  band_lengths_[static_cast<std::size_t>(filled_)] = kept;
  if (++filled_ == static_cast<std::int32_t>(band_lengths_.size())) FlushBand();
}

void CardBuilder::FlushBand() {
  // Locals, so that the writes into the table need not reload them.
  const auto size = static_cast<std::size_t>(card_.card_cols_);
  const auto rows = static_cast<std::size_t>(filled_);
  const std::size_t stride = layout_.stride;
  Card::CellText* const band_top = &card_.cells_[static_cast<std::size_t>(band_row_)];
  // Each row read from start to end; the writes, a cell into each column,
  // go to lines the row before wrote into and the cache still holds.
  for (std::size_t row = 0; row < rows; ++row) {
    const char* const text = &band_[row * row_bytes_];
    const std::size_t length = band_lengths_[row];
    Card::CellText* cell = band_top + row;
    if (length >= row_bytes_) {
      const char* bytes = text + layout_.first;
      for (std::size_t col = 0; col < size; ++col, bytes += stride, cell += size) {
        *cell = Card::CellText::Packed(bytes, kCellBytes);
      }
      continue;
    }
    for (std::size_t col = 0; col < size; ++col, cell += size) {
      const std::size_t start = layout_.first + stride * col;
      const std::size_t kept = length >= start + kCellBytes ? kCellBytes
                               : length > start             ? length - start
                                                            : 0;
      *cell = Card::CellText::Packed(text + start, kept);
    }
  }
  band_row_ += filled_;
  filled_ = 0;
}

Card CardBuilder::TakeCard() && {
  if (filled_ != 0) FlushBand();
  const auto size = static_cast<std::size_t>(card_.card_cols_);
  for (std::size_t col = 0; col < size; ++col) {
    for (std::size_t row = static_cast<std::size_t>(band_row_); row < size; ++row) {
      card_.cells_[col * size + row] = Card::CellText{};
    }
  }
  return std::move(card_);
}

}  // namespace tallumo
