#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "card/number_check.h"

namespace tallumo {

// What counts as a win: the cells of an N x N card that must be covered
// (marked or free), columns c and rows r counted from 0, m = N / 2.
class WinPattern {
 public:
  enum class Kind {
    kLine,      // every cell of one row, column, diagonal or anti-diagonal
    kCorners,   // (0, 0), (N-1, 0), (0, N-1), (N-1, N-1)
    kX,         // both diagonals
    kPlus,      // column m and row m
    kFrame,     // every cell with c or r equal to 0 or N-1
    kBlackout,  // every cell
    kDrawn,     // the covered cells of a card drawn as the pattern
  };

  // kLine.
  WinPattern() = default;
  // "line", "corners", "x", "plus", "frame" or "blackout"; else nullopt.
  static std::optional<WinPattern> Named(std::string_view word);
  // The marked and free cells of `drawn`, which fits cards of its size only.
  static WinPattern Drawn(const Card& drawn);

  Kind GetKind() const { return kind_; }
  // The named patterns fit every size, a drawn one its own.
  bool Fits(std::int32_t size) const;
  // kDrawn: the size of the drawn card.
  std::int32_t DrawnSize() const { return drawn_size_; }
  // kDrawn: how many cells must be covered.
  std::int64_t DrawnCellCount() const;
  // How many cells of a size x size card must be covered, for a pattern
  // that fits it; 0 for kLine.
  std::int64_t CellCount(std::int32_t size) const;

  // Whether (col, row) of a size x size card must be covered; for every
  // kind but kLine, whose cells depend on which line wins.
  bool Holds(std::int32_t col, std::int32_t row, std::int32_t size) const {
    switch (kind_) {
      case Kind::kLine:
        return false;
      case Kind::kCorners:
        return (col == 0 || col == size - 1) && (row == 0 || row == size - 1);
      case Kind::kX:
        return col == row || col == size - 1 - row;
      case Kind::kPlus:
        return col == size / 2 || row == size / 2;
      case Kind::kFrame:
        return col == 0 || col == size - 1 || row == 0 || row == size - 1;
      case Kind::kBlackout:
        return true;
      case Kind::kDrawn:
        return drawn_cells_[static_cast<std::size_t>(col) * static_cast<std::size_t>(size) +
                            static_cast<std::size_t>(row)];
    }
    return false;
  }

 private:
  Kind kind_ = Kind::kLine;
  std::int32_t drawn_size_ = 0;
  std::vector<bool> drawn_cells_;  // column after column
};

// The call after which a card first covers its pattern.
struct WinCall {
  std::int32_t call;  // k: the first k fields; 0 before any field
  std::string field;  // the k-th field, trimmed; empty for call 0

  friend bool operator==(const WinCall&, const WinCall&) = default;
};

// Follows one check field by field and finds the first call after which
// the card covers the pattern. It keeps a count of cells still to cover for
// each line (kLine) or for the pattern, set up from the cells covered before
// the check and lowered at each hit, so its cost grows with cells + hits.
class WinTracker {
 public:
  // Counts what `card` covers before any call; `pattern` must fit it. A
  // 0 x 0 card never wins.
  WinTracker(const WinPattern& pattern, const Card& card);

  void FieldStarted(std::int32_t k, std::string_view field);
  void HitMade(std::int32_t col, std::int32_t row);

  const std::optional<WinCall>& Win() const { return win_; }

 private:
  // Cells left to cover: kLine in each row, column and diagonal, other
  // kinds of the pattern.
  struct Counts {
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> cols;
    std::int32_t diagonal = 0;
    std::int32_t anti_diagonal = 0;
    std::int64_t pattern = 0;
  };

  // Counts (col, row) as covered in `counts`; whether a count came to 0.
  bool Lower(Counts& counts, std::int32_t col, std::int32_t row) const;
  bool AnyDone(const Counts& counts) const;
  void Won(std::int32_t call, std::string_view field);

  const WinPattern& pattern_;
  std::int32_t size_;
  Counts left_;

  std::int32_t call_ = 0;
  std::string_view field_;     // valid during the check
  bool field_covers_ = false;  // the field's hits are on number cells
  std::optional<WinCall> win_;
};

struct CheckedCard {
  CheckResult result;
  std::optional<WinCall> win;
};

// CheckCalledNumbers with the win found in the same pass.
CheckedCard CheckAndFindWin(Card& card, const CalledList& called, const WinPattern& pattern);
CheckedCard CheckAndFindWin(Card& card, std::string_view called, const WinPattern& pattern);

// "win at call K (F)", "win at call 0" or "win none".
std::string WinText(const std::optional<WinCall>& win);

}  // namespace tallumo
