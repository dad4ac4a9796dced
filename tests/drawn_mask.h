#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/pattern.h"

namespace tallumo::testing {

// A mask drawn row by row, rows parted by "/", '#' a cell of the mask:
// "##./.../..." is the two left cells of the top row of a 3 x 3 card.
inline Mask DrawnMask(std::string_view drawn) {
  Mask mask;
  std::int32_t row = 0;
  std::int32_t col = 0;
  for (const char c : drawn) {
    if (c == '/') {
      ++row;
      col = 0;
      continue;
    }
    if (c == '#') mask.push_back({col, row});
    ++col;
  }
  std::ranges::sort(mask);
  return mask;
}

// A mask of a size x size card drawn as DrawnMask reads it.
inline std::string MaskDrawing(const Mask& mask, std::int32_t size) {
  std::string drawn;
  for (std::int32_t row = 0; row < size; ++row) {
    if (row > 0) drawn += '/';
    for (std::int32_t col = 0; col < size; ++col) {
      drawn += std::ranges::binary_search(mask, Cell{col, row}) ? '#' : '.';
    }
  }
  return drawn;
}

// The masks drawn, sorted as Pattern::Masks gives them.
inline std::vector<std::string> MaskDrawings(const std::vector<Mask>& masks, std::int32_t size) {
  std::vector<Mask> sorted = masks;
  std::ranges::sort(sorted);
  std::vector<std::string> drawings;
  drawings.reserve(sorted.size());
  for (const Mask& mask : sorted) drawings.push_back(MaskDrawing(mask, size));
  return drawings;
}

inline std::vector<std::string> SortedDrawings(std::vector<std::string_view> drawn) {
  if (drawn.empty()) return {};
  std::vector<Mask> masks;
  masks.reserve(drawn.size());
  for (const std::string_view mask : drawn) masks.push_back(DrawnMask(mask));
  const auto size = static_cast<std::int32_t>(std::ranges::count(drawn.front(), '/') + 1);
  return MaskDrawings(masks, size);
}

}  // namespace tallumo::testing
