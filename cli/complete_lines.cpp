#include "cli/complete_lines.h"

#include <string_view>
#include <utility>

#include "card/number_check.h"

namespace tallumo {
namespace {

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

  // A line is given up at its first number cell, so that a card of few
  // covered cells costs a look at a few cells a line, not at every cell.
  // Columns outside and rows inside: the rows still covered so far, kept
  // in order, are thinned column by column.
  std::vector<std::int32_t> covered_rows(static_cast<std::size_t>(size));
  for (std::int32_t row = 0; row < size; ++row) covered_rows[static_cast<std::size_t>(row)] = row;
  std::vector<std::int32_t> covered_cols;
  for (std::int32_t col = 0; col < size; ++col) {
    std::int32_t row = 0;
    while (row < size && IsCoveredCell(card, col, row)) ++row;
    if (row == size) {
      covered_cols.push_back(col);
      continue;  // every row stays covered
    }
    std::erase_if(covered_rows, [&](std::int32_t kept) { return !IsCoveredCell(card, col, kept); });
  }
  const auto line_covered = [&](auto cell_of) {
    for (std::int32_t i = 0; i < size; ++i) {
      const auto [col, row] = cell_of(i);
      if (!IsCoveredCell(card, col, row)) return false;
    }
    return true;
  };

  for (const std::int32_t row : covered_rows) lines.push_back({LineKind::kRow, row + 1});
  for (const std::int32_t col : covered_cols) lines.push_back({LineKind::kColumn, col + 1});
  if (line_covered([](std::int32_t i) { return std::pair{i, i}; })) {
    lines.push_back({LineKind::kDiagonal, 0});
  }
  if (line_covered([&](std::int32_t i) { return std::pair{size - 1 - i, i}; })) {
    lines.push_back({LineKind::kAntiDiagonal, 0});
  }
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
