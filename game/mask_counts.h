#pragma once

#include <cstdint>
#include <vector>

#include "game/pattern.h"

namespace tallumo {

// A pattern's masks for one card size, and for each cell the masks that
// hold it. Cells are numbered column first: col * size + row.
class MaskTable {
 public:
  MaskTable() = default;
  MaskTable(std::vector<Mask> masks, std::int32_t size);

  std::int32_t CardSize() const { return size_; }
  const std::vector<Mask>& Masks() const { return masks_; }
  // 0 <= cell < size * size.
  const std::vector<std::int32_t>& MasksOf(std::int32_t cell) const {
    return cell_masks_[static_cast<std::size_t>(cell)];
  }
  std::int32_t CellNumber(Cell cell) const { return cell.col * size_ + cell.row; }
  Cell CellAt(std::int32_t cell) const { return {cell / size_, cell % size_}; }

 private:
  std::int32_t size_ = 0;
  std::vector<Mask> masks_;
  std::vector<std::vector<std::int32_t>> cell_masks_;
};

// One card's counters: for each mask of a table, how many of its cells are
// still uncovered. A card covers the pattern while some count is 0.
class MaskCounts {
 public:
  MaskCounts() = default;
  explicit MaskCounts(const MaskTable& table);

  // Counts `cell` as covered; gives the first mask this completed, or -1.
  std::int32_t Cover(const MaskTable& table, std::int32_t cell);
  // Takes back one Cover of `cell`.
  void Uncover(const MaskTable& table, std::int32_t cell);

  std::int32_t Left(std::int32_t mask) const { return left_[static_cast<std::size_t>(mask)]; }
  // The first mask with no cell left, or -1.
  std::int32_t DoneMask() const;
  // The first mask with the fewest cells left, or -1 when there is none.
  std::int32_t NearestMask() const;
  // How many masks have exactly one cell left.
  std::int32_t OneLeftCount() const { return one_left_; }

 private:
  std::vector<std::int32_t> left_;
  std::int32_t one_left_ = 0;
  std::int32_t done_ = 0;  // masks with none left
};

}  // namespace tallumo
