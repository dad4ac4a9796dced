#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tallumo {

// What the number check writes into a cell whose number was called.
inline constexpr std::string_view kHitMarker = " ** ";
// A cell holds at most this many bytes: the width of a cell in a card file.
inline constexpr std::size_t kCellBytes = 4;

// Drops every leading and trailing byte of value 0x20 or less.
inline std::string_view TrimText(std::string_view text) {
  const auto trimmed = [](char byte) {
    return static_cast<unsigned char>(byte) <= 0x20;
  };
  while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
  return text;
}
// Two texts match when their trimmed forms are the same bytes.
bool TextsMatch(std::string_view a, std::string_view b);

enum class CellKind { kNumber, kMarked, kFree };
CellKind ClassifyCell(std::string_view text);

// The one bingo card: a square table of short byte texts, addressed column
// first. Each cell lives inline in one flat table, so a card takes a few
// bytes a cell whatever its size.
class Card {
 public:
  // Memory a cell takes.
  static constexpr std::size_t kBytesPerCell = kCellBytes + 1;

  Card() = default;
  // A size x size card of empty texts.
  explicit Card(std::int32_t size);

  std::int32_t CardCols() const { return card_cols_; }
  std::int32_t CardRows() const { return card_rows_; }

  // 0 <= col < CardCols(), 0 <= row < CardRows(). Valid until the cell or
  // the card changes.
  std::string_view CardCells(std::int32_t col, std::int32_t row) const {
    const CellText& cell = cells_[IndexOf(col, row)];
    return {cell.bytes, cell.size};
  }
  // As above; text.size() <= kCellBytes.
  void SetCardCell(std::int32_t col, std::int32_t row, std::string_view text);

  // Makes the card 0 x 0 and frees its cells.
  void ClearCard();

  friend bool operator==(const Card&, const Card&) = default;

 private:
  struct CellText {
    char bytes[kCellBytes];
    std::uint8_t size;
    friend bool operator==(const CellText&, const CellText&) = default;
  };
  static_assert(sizeof(CellText) == kBytesPerCell);

  std::size_t IndexOf(std::int32_t col, std::int32_t row) const {
    assert(0 <= col && col < card_cols_ && 0 <= row && row < card_rows_);
    return static_cast<std::size_t>(col) * static_cast<std::size_t>(card_rows_) +
           static_cast<std::size_t>(row);
  }

  std::int32_t card_cols_ = 0;
  std::int32_t card_rows_ = 0;
  std::vector<CellText> cells_;  // column after column
};

}  // namespace tallumo
