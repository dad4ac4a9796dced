#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/large_table.h"

namespace tallumo {

// What the number check writes into a cell whose number was called.
inline constexpr std::string_view kHitMarker = " ** ";
// The trimmed texts of a marked (hit) cell and of the free cell.
inline constexpr std::string_view kMarkedText = "**";
inline constexpr std::string_view kFreeText = "FREE";
// A cell holds at most this many bytes: the width of a cell in a card file.
inline constexpr std::size_t kCellBytes = 4;

// Drops every leading and trailing byte of value 0x20 or less.
inline std::string_view TrimText(std::string_view text) {
  const auto trimmed = [](char byte) { return static_cast<unsigned char>(byte) <= 0x20; };
  while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
  return text;
}
// The matching rule: two texts match when their trimmed forms are the same
// bytes. A matcher trims its one text once, to be compared with many.
class TextMatcher {
 public:
  explicit TextMatcher(std::string_view text) : trimmed_(TrimText(text)) {}

  bool Matches(std::string_view other) const { return TrimText(other) == trimmed_; }
  std::string_view Trimmed() const { return trimmed_; }

 private:
  std::string_view trimmed_;
};

inline bool TextsMatch(std::string_view a, std::string_view b) { return TextMatcher(b).Matches(a); }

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
  // The cell's bytes as one number, byte i in bits 8i to 8i + 7, the unused
  // bytes 0: a cell read in one load, for loops over many cells.
  std::uint32_t CellWord(std::int32_t col, std::int32_t row) const {
    std::uint32_t word;
    std::memcpy(&word, cells_[IndexOf(col, row)].bytes, kCellBytes);
    if constexpr (std::endian::native == std::endian::big) {
      word = word >> 24 | (word >> 8 & 0xFF00u) | (word << 8 & 0xFF0000u) | word << 24;
    }
    return word;
  }
  // As above; text.size() <= kCellBytes.
  void SetCardCell(std::int32_t col, std::int32_t row, std::string_view text) {
    cells_[IndexOf(col, row)] = CellText::Of(text);
  }

  // Makes the card 0 x 0 and frees its cells.
  void ClearCard();

  friend bool operator==(const Card&, const Card&) = default;

 private:
  friend class CardBuilder;

  struct CellText {
    char bytes[kCellBytes];  // the unused ones are 0, so that == compares texts
    std::uint8_t size;

    static CellText Of(std::string_view text) {
      assert(text.size() <= kCellBytes);
      const std::size_t size = std::min(text.size(), kCellBytes);
      // The bytes in memory order, gathered in a register and stored at
      // once: bytes stored one by one and then read as a whole would stall
      // the processor.
      std::uint32_t packed = 0;
      if (size == kCellBytes) {
        std::memcpy(&packed, text.data(), kCellBytes);
      } else {
        for (std::size_t i = 0; i < size; ++i) {
          const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]));
          packed |= std::endian::native == std::endian::little ? byte << (8 * i)
                                                               : byte << (8 * (kCellBytes - 1 - i));
        }
      }
      CellText cell;
      std::memcpy(cell.bytes, &packed, kCellBytes);
      cell.size = static_cast<std::uint8_t>(size);
      return cell;
    }
    // The first `size` of the kCellBytes bytes at `bytes`, all of which
    // can be read.
    static CellText Packed(const char* bytes, std::size_t size) {
      assert(size <= kCellBytes);
      std::uint32_t packed;
      std::memcpy(&packed, bytes, kCellBytes);
      packed &= KeptBytes(size);
      CellText cell;
      std::memcpy(cell.bytes, &packed, kCellBytes);
      cell.size = static_cast<std::uint8_t>(size);
      return cell;
    }

    // The bits of the first `size` bytes in memory order.
    static std::uint32_t KeptBytes(std::size_t size) {
      if (size >= kCellBytes) return ~std::uint32_t{0};
      const std::uint32_t low = (std::uint32_t{1} << (8 * size)) - 1;
      return std::endian::native == std::endian::little ? low : ~(~std::uint32_t{0} >> (8 * size));
    }
    friend bool operator==(const CellText&, const CellText&) = default;
  };
  static_assert(sizeof(CellText) == kBytesPerCell);

  // Leaves the cells that resize() adds unset, for a builder that writes
  // each cell once.
  template <typename T>
  struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) {}
    T* allocate(std::size_t count) {
      T* const table = std::allocator<T>::allocate(count);
      AdviseLargeTable(table, count * sizeof(T));
      return table;
    }
    template <typename U>
    void construct(U* place) {
      ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
      ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
  };

  std::size_t IndexOf(std::int32_t col, std::int32_t row) const {
    assert(0 <= col && col < card_cols_ && 0 <= row && row < card_rows_);
    return static_cast<std::size_t>(col) * static_cast<std::size_t>(card_rows_) +
           static_cast<std::size_t>(row);
  }

  std::int32_t card_cols_ = 0;
  std::int32_t card_rows_ = 0;
  std::vector<CellText, UnsetAllocator<CellText>> cells_;  // column after column
};

// Whether a card's cell reads as marked or free: covered, for a win.
inline bool IsCoveredCell(const Card& card, std::int32_t col, std::int32_t row) {
  return ClassifyCell(card.CardCells(col, row)) != CellKind::kNumber;
}

// Builds a size x size card from the texts of its rows, top to bottom, as
// a card file gives them: cell c of a row is the kCellBytes bytes of its
// text from byte `first + c * stride`, fewer where the text ends sooner.
// Every cell of the table is written once, nothing is cleared first; the
// rows never given are empty texts. A band of rows is kept as given and cut
// into the columns when full: the band's cells of one column then lie in a
// few lines the cache keeps while the band is cut, not one line a cell.
class CardBuilder {
 public:
  struct RowLayout {
    std::size_t first = 0;
    std::size_t stride = kCellBytes;
  };

  CardBuilder(std::int32_t size, RowLayout layout);

  // The next row's text; at most size rows.
  void AddRow(std::string_view text);

  // The card, the rows not given made empty. The builder is spent.
  Card TakeCard() &&;

 private:
  // A band of about this many bytes, at least kBandRowsAtLeast rows: the
  // more rows, the longer each column's run of writes; 1 MiB stays in the
  // processor's cache beside the file's buffer.
  static constexpr std::size_t kBandBytes = std::size_t{1} << 20;
  static constexpr std::size_t kBandRowsAtLeast = 32;

  // Cuts the band's rows into the card's columns.
  void FlushBand();

  Card card_;
  RowLayout layout_;
  std::size_t row_bytes_ = 0;              // from a row's text: up to its last cell's end
  std::unique_ptr<char[]> band_;           // rows of row_bytes_, each ended by 0 bytes
  std::vector<std::size_t> band_lengths_;  // the bytes each row's text gave
  std::int32_t filled_ = 0;                // rows in the band
  std::int32_t band_row_ = 0;              // the card row of the band's first row
};

}  // namespace tallumo
