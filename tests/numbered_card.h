#pragma once

#include <cstdint>
#include <string>

#include "card/card.h"

namespace tallumo::testing {

// A size x size card of right-aligned 4-byte numbers counting from `first`,
// so that cards with different `first` differ in every cell.
inline Card NumberedCard(std::int32_t size, int first) {
  Card card(size);
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) {
      const std::string number = std::to_string((first + col * size + row) % 10000);
      card.SetCardCell(col, row, std::string(4 - number.size(), ' ') + number);
    }
  }
  return card;
}

}  // namespace tallumo::testing
