#pragma once

#include <string>

namespace tallumo::testing {

// The file of a 75-ball card whose columns hold col * 15 + 1 + row, FREE in
// the middle: its top row is 1, 16, 31, 46, 61, so those five balls make its
// line.
inline std::string LineCardText(const std::string& serial) {
  std::string text = "card " + serial + "\r\n+----+----+----+----+----+\r\n";
  for (int row = 0; row < 5; ++row) {
    text += "|";
    for (int col = 0; col < 5; ++col) {
      const std::string cell = row == 2 && col == 2 ? "FREE" : std::to_string(col * 15 + 1 + row);
      text += std::string(4 - cell.size(), ' ') + cell + "|";
    }
    text += "\r\n+----+----+----+----+----+\r\n";
  }
  return text;
}

}  // namespace tallumo::testing
