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

WinTracker::WinTracker(const WinPattern& pattern, const Card& card, CoveredLater)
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
  first_hits_ = Counts{std::vector<std::int32_t>(left_.rows.size()),
                       std::vector<std::int32_t>(left_.cols.size())};
  covered_later_ = true;
}

WinTracker::WinTracker(const WinPattern& pattern, const Card& card)
    : WinTracker(pattern, card, CoveredLater{}) {
  // Few cells are covered before the check: one cheap test a cell finds
  // them, and only they are counted.
  for (std::int32_t col = 0; col < size_; ++col) {
    for (std::int32_t row = NextMatchingRow(card, kCoveredCells, col, 0); row < size_;
         row = NextMatchingRow(card, kCoveredCells, col, row + 1)) {
      Lower(left_, col, row);
    }
  }
  covered_later_ = false;
  if (size_ > 0 && AnyDone(left_)) Won(0, {});
}

void WinTracker::CoveredBefore(std::int32_t col, std::int32_t row) {
  assert(covered_later_);
  Lower(left_, col, row);
}

void WinTracker::FieldStarted(std::int32_t k, std::string_view field) {
  if (k > 1) Finish();
  call_ = k;
  field_ = field;
  // Finish() may come after the check, when `field` is gone.
  if (covered_later_) first_field_ = TrimText(field);
  // A field matches cells of its own trimmed text: "**" only marked cells
  // and "FREE" only free ones, which were covered already; any other field
  // only number cells, each of which it covers for the first time (once
  // hit, a cell reads " ** ").
  field_covers_ = ClassifyCell(field) == CellKind::kNumber;
}

void WinTracker::HitMade(std::int32_t col, std::int32_t row) {
  if (!field_covers_) return;
  if (covered_later_) {
    // The first field's: apart, until every cell covered before is in.
    Lower(first_hits_, col, row);
  } else if (Lower(left_, col, row)) {
    Won(call_, field_);
  }
}

void WinTracker::Finish() {
  if (!covered_later_ || size_ == 0) return;
  covered_later_ = false;
  if (AnyDone(left_)) Won(0, {});
  // Counts only fall: a line the first field's hits finish is finished
  // after them, whichever hit came last.
  for (std::size_t i = 0; i < left_.rows.size(); ++i) {
    left_.rows[i] += first_hits_.rows[i];
    left_.cols[i] += first_hits_.cols[i];
  }
  left_.diagonal += first_hits_.diagonal;
  left_.anti_diagonal += first_hits_.anti_diagonal;
  left_.pattern += first_hits_.pattern;
  if (call_ > 0 && AnyDone(left_)) Won(call_, first_field_);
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

CheckedCard CheckAndFindWin(Card& card, std::string_view called, const WinPattern& pattern) {
  // The cells covered before come with the first field's pass over the
  // card, which spares the tracker a pass of its own.
  WinTracker tracker(pattern, card, WinTracker::CoveredLater{});
  CheckedCard checked;
  checked.result = CheckCalledNumbers(
      card, called, [&](std::int32_t col, std::int32_t row) { tracker.HitMade(col, row); },
      [&](std::int32_t k, std::string_view field) { tracker.FieldStarted(k, field); },
      [&](std::int32_t col, std::int32_t row) { tracker.CoveredBefore(col, row); });
  tracker.Finish();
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
