#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "card/card.h"

namespace tallumo {

enum class LineKind { kRow, kColumn, kDiagonal, kAntiDiagonal };

// One straight line across a card.
struct CardLine {
  LineKind kind;
  std::int32_t number;  // rows and columns: counted from 1; diagonals: 0

  friend bool operator==(const CardLine&, const CardLine&) = default;
};

// The lines of `card` whose every cell is marked or free: rows top to
// bottom, columns left to right, then the diagonal (top left to bottom
// right) and the anti-diagonal (top right to bottom left). A 0 x 0 card has
// no lines.
std::vector<CardLine> CompleteLines(const Card& card);

// "lines" and the lines joined by ", " ("lines row 2, diagonal"), or
// "lines none".
std::string LinesText(const std::vector<CardLine>& lines);

}  // namespace tallumo
