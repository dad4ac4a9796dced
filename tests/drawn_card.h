#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"

namespace tallumo::testing {

// A cell drawn as one character: 'x' a hit, 'F' the free cell, '*' an
// unpadded "**" from a file, 'f' a lower-case "free", ' ' a blank cell; any
// other character c is the number cell "  c ".
inline std::string DrawnCell(char drawn) {
  switch (drawn) {
    case 'x':
      return std::string(kHitMarker);
    case 'F':
      return "FREE";
    case '*':
      return "**";
    case 'f':
      return "free";
    case ' ':
      return "    ";
    default:
      return std::string("  ") + drawn + " ";
  }
}

// A card drawn one string per row, one character per cell.
inline Card DrawnCard(const std::vector<std::string_view>& rows) {
  const auto size = static_cast<std::int32_t>(rows.size());
  Card card(size);
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) {
      const std::string_view line = rows[static_cast<std::size_t>(row)];
      card.SetCardCell(col, row, DrawnCell(line[static_cast<std::size_t>(col)]));
    }
  }
  return card;
}

}  // namespace tallumo::testing
