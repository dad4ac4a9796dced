#include "cli/complete_lines.h"

#include <string_view>

namespace tallumo {
namespace {

bool IsCovered(std::string_view cell) { return ClassifyCell(cell) != CellKind::kNumber; }

std::string LineName(const CardLine& line) {
  switch (line.kind) {
    case LineKind::kRow:
      return "row " + std::to_string(line.number);
    case LineKind::kColumn:
      return "column " + std::to_string(line.number);
    case LineKind::kDiagonal:
      return "diagonal";
    case LineKind::kAntiDiagonal:
      return "anti-diagonal";
  }
  return {};
}

}  // namespace

std::vector<CardLine> CompleteLines(const Card& card) {
  const std::int32_t size = card.CardCols();
  std::vector<CardLine> lines;
  if (size == 0) return lines;

  // One visit of every cell, columns outside and rows inside.
  std::vector<bool> row_covered(static_cast<std::size_t>(size), true);
  std::vector<bool> col_covered(static_cast<std::size_t>(size), true);
  bool diagonal_covered = true;
  bool anti_diagonal_covered = true;
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) {
      if (IsCovered(card.CardCells(col, row))) continue;
      row_covered[static_cast<std::size_t>(row)] = false;
      col_covered[static_cast<std::size_t>(col)] = false;
      if (col == row) diagonal_covered = false;
      if (col == size - 1 - row) anti_diagonal_covered = false;
    }
  }

  for (std::int32_t row = 0; row < size; ++row) {
    if (row_covered[static_cast<std::size_t>(row)]) {
      lines.push_back({LineKind::kRow, row + 1});
    }
  }
  for (std::int32_t col = 0; col < size; ++col) {
    if (col_covered[static_cast<std::size_t>(col)]) {
      lines.push_back({LineKind::kColumn, col + 1});
    }
  }
  if (diagonal_covered) lines.push_back({LineKind::kDiagonal, 0});
  if (anti_diagonal_covered) lines.push_back({LineKind::kAntiDiagonal, 0});
  return lines;
}

std::string LinesText(const std::vector<CardLine>& lines) {
  if (lines.empty()) return "lines none";
  std::string text = "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += ", ";
    text += LineName(lines[i]);
  }
  return text;
}

}  // namespace tallumo
