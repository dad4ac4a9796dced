#include "cli/win_pattern.h"

#include <algorithm>

namespace tallumo {
namespace {

struct NamedKind {
  std::string_view word;
  WinPattern::Kind kind;
};

constexpr NamedKind kNamedKinds[] = {
    {"line", WinPattern::Kind::kLine},   {"corners", WinPattern::Kind::kCorners},
    {"x", WinPattern::Kind::kX},         {"plus", WinPattern::Kind::kPlus},
    {"frame", WinPattern::Kind::kFrame}, {"blackout", WinPattern::Kind::kBlackout},
};

std::size_t At(std::int32_t index) { return static_cast<std::size_t>(index); }

}  // namespace

std::optional<WinPattern> WinPattern::Named(std::string_view word) {
  for (const auto& [name, kind] : kNamedKinds) {
    if (name != word) continue;
    WinPattern pattern;
    pattern.kind_ = kind;
    return pattern;
  }
  return std::nullopt;
}

WinPattern WinPattern::Drawn(const Card& drawn) {
  WinPattern pattern;
  pattern.kind_ = Kind::kDrawn;
  pattern.drawn_size_ = drawn.CardCols();
  pattern.drawn_cells_.resize(At(drawn.CardCols()) * At(drawn.CardRows()));
  std::size_t index = 0;
  for (std::int32_t col = 0; col < drawn.CardCols(); ++col) {
    for (std::int32_t row = 0; row < drawn.CardRows(); ++row) {
      pattern.drawn_cells_[index++] = IsCoveredCell(drawn, col, row);
    }
  }
  return pattern;
}

bool WinPattern::Fits(std::int32_t size) const {
  return kind_ != Kind::kDrawn || size == drawn_size_;
}

std::int64_t WinPattern::DrawnCellCount() const {
  return std::count(drawn_cells_.begin(), drawn_cells_.end(), true);
}

std::int64_t WinPattern::CellCount(std::int32_t size) const {
  const std::int64_t n = size;
  if (kind_ == Kind::kLine) return 0;
  if (kind_ == Kind::kDrawn) return DrawnCellCount();
  if (n <= 1) return n;  // the one cell, or none
  switch (kind_) {
    case Kind::kCorners:
      return 4;
    case Kind::kX:
      return 2 * n - n % 2;  // an odd size's diagonals share the middle cell
    case Kind::kPlus:
      return 2 * n - 1;
    case Kind::kFrame:
      return 4 * n - 4;
    case Kind::kBlackout:
      return n * n;
    case Kind::kLine:
    case Kind::kDrawn:
      break;
  }
  return 0;
}

WinTracker::WinTracker(const WinPattern& pattern, const Card& card)
    : pattern_(pattern), size_(card.CardCols()) {
  if (size_ == 0) return;
  const bool by_line = pattern.GetKind() == WinPattern::Kind::kLine;
  if (by_line) {
    // Every cell left to cover, less the few covered from the start.
    row_left_.assign(At(size_), size_);
    col_left_.assign(At(size_), size_);
    diagonal_left_ = anti_diagonal_left_ = size_;
  } else {
    pattern_left_ = pattern.CellCount(size_);
  }
  // Few cells are covered before the check: one cheap test a cell finds
  // them, and only they are counted.
  for (std::int32_t col = 0; col < size_; ++col) {
    for (std::int32_t row = NextMatchingRow(card, kCoveredCells, col, 0); row < size_;
         row = NextMatchingRow(card, kCoveredCells, col, row + 1)) {
      if (!by_line) {
        if (pattern.Holds(col, row, size_)) --pattern_left_;
      } else {
        --row_left_[At(row)];
        --col_left_[At(col)];
        if (col == row) --diagonal_left_;
        if (col == size_ - 1 - row) --anti_diagonal_left_;
      }
    }
  }
  const bool covered = by_line ? diagonal_left_ == 0 || anti_diagonal_left_ == 0 ||
                                     std::ranges::count(row_left_, 0) > 0 ||
                                     std::ranges::count(col_left_, 0) > 0
                               : pattern_left_ == 0;
  if (covered) Won();
}

void WinTracker::FieldStarted(std::int32_t k, std::string_view field) {
  call_ = k;
  field_ = field;
  // A field matches cells of its own trimmed text: "**" only marked cells
  // and "FREE" only free ones, which were covered already; any other field
  // only number cells, each of which it covers for the first time (once
  // hit, a cell reads " ** ").
  field_covers_ = ClassifyCell(field) == CellKind::kNumber;
}

void WinTracker::HitMade(std::int32_t col, std::int32_t row) {
  if (field_covers_) Covered(col, row);
}

void WinTracker::Covered(std::int32_t col, std::int32_t row) {
  if (pattern_.GetKind() != WinPattern::Kind::kLine) {
    if (pattern_.Holds(col, row, size_) && --pattern_left_ == 0) Won();
    return;
  }
  bool line_done = --row_left_[At(row)] == 0;
  line_done = --col_left_[At(col)] == 0 || line_done;
  if (col == row) line_done = --diagonal_left_ == 0 || line_done;
  if (col == size_ - 1 - row) line_done = --anti_diagonal_left_ == 0 || line_done;
  if (line_done) Won();
}

void WinTracker::Won() {
  if (win_) return;
  win_ = WinCall{call_, std::string(call_ == 0 ? "" : TrimText(field_))};
}

CheckedCard CheckAndFindWin(Card& card, std::string_view called, const WinPattern& pattern) {
  WinTracker tracker(pattern, card);
  CheckedCard checked;
  checked.result = CheckCalledNumbers(
      card, called, [&](std::int32_t col, std::int32_t row) { tracker.HitMade(col, row); },
      [&](std::int32_t k, std::string_view field) { tracker.FieldStarted(k, field); });
  checked.win = tracker.Win();
  return checked;
}

std::string WinText(const std::optional<WinCall>& win) {
  if (!win) return "win none";
  std::string text = "win at call " + std::to_string(win->call);
  if (win->call > 0) text += " (" + win->field + ")";
  return text;
}

}  // namespace tallumo
