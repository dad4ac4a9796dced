#include "cli/win_pattern.h"

#include <algorithm>
#include <cassert>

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
  // Every cell left to cover, less those covered from the start.
  if (pattern.GetKind() == WinPattern::Kind::kLine) {
    left_.rows.assign(At(size_), size_);
    left_.cols.assign(At(size_), size_);
    left_.diagonal = left_.anti_diagonal = size_;
  } else {
    left_.pattern = pattern.CellCount(size_);
  }
  for (std::int32_t col = 0; col < size_; ++col) {
    for (std::int32_t row = 0; row < size_; ++row) {
      if (IsCoveredCell(card, col, row)) Lower(left_, col, row);
    }
  }
  if (AnyDone(left_)) Won(0, {});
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
  if (field_covers_ && Lower(left_, col, row)) Won(call_, field_);
}

bool WinTracker::Lower(Counts& counts, std::int32_t col, std::int32_t row) const {
  if (pattern_.GetKind() != WinPattern::Kind::kLine) {
    return pattern_.Holds(col, row, size_) && --counts.pattern == 0;
  }
  bool line_done = --counts.rows[At(row)] == 0;
  line_done = --counts.cols[At(col)] == 0 || line_done;
  if (col == row) line_done = --counts.diagonal == 0 || line_done;
  if (col == size_ - 1 - row) line_done = --counts.anti_diagonal == 0 || line_done;
  return line_done;
}

bool WinTracker::AnyDone(const Counts& counts) const {
  if (pattern_.GetKind() != WinPattern::Kind::kLine) return counts.pattern == 0;
  return counts.diagonal == 0 || counts.anti_diagonal == 0 ||
         std::ranges::count(counts.rows, 0) > 0 || std::ranges::count(counts.cols, 0) > 0;
}

void WinTracker::Won(std::int32_t call, std::string_view field) {
  if (win_) return;
  win_ = WinCall{call, std::string(call == 0 ? "" : TrimText(field))};
}

CheckedCard CheckAndFindWin(Card& card, const CalledList& called, const WinPattern& pattern) {
  WinTracker tracker(pattern, card);
  CheckedCard checked;
  checked.result = CheckCalledNumbers(
      card, called, [&](std::int32_t col, std::int32_t row) { tracker.HitMade(col, row); },
      [&](std::int32_t k, std::string_view field) { tracker.FieldStarted(k, field); });
  checked.win = tracker.Win();
  return checked;
}

CheckedCard CheckAndFindWin(Card& card, std::string_view called, const WinPattern& pattern) {
  return CheckAndFindWin(card, CalledList(called), pattern);
}

std::string WinText(const std::optional<WinCall>& win) {
  if (!win) return "win none";
  std::string text = "win at call " + std::to_string(win->call);
  if (win->call > 0) text += " (" + win->field + ")";
  return text;
}

}  // namespace tallumo
