#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "card/card.h"
#include "card/card_file.h"
#include "platform/runtime/text_file.h"

namespace tallumo::testing {

// A square card given row by row, each cell as its bytes stand in the file.
inline Card CardOfRows(const std::vector<std::vector<std::string>>& rows) {
  const auto size = static_cast<std::int32_t>(rows.size());
  Card card(size);
  for (std::int32_t row = 0; row < size; ++row) {
    const auto& cells = rows[static_cast<std::size_t>(row)];
    for (std::int32_t col = 0; col < size; ++col) {
      card.SetCardCell(col, row, cells[static_cast<std::size_t>(col)]);
    }
  }
  return card;
}

// Writes `card` to `path` as Save does; a test's own card files come from
// here, so that they always have the layout the program writes.
inline void WriteCardFile(const std::string& path, const Card& card) {
  TextFile file;
  SaveCardText(file, path, card);
  file.Close();
}

}  // namespace tallumo::testing
