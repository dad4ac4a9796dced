#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_file.h"

namespace tallumo {

// What a look at a card file's lines finds, under the reader's line rules
// (a line ends at CR, with one LF after the CR, or at LF in a file without a
// CR; 0x1A ends the data). Lines are counted from 1.
struct CardScan {
  std::int64_t card_lines = 0;      // lines that hold a "|"
  std::int64_t lone_lf_line = 0;    // the first line holding an LF that
                                    // follows no CR, in a file that holds
                                    // a CR; 0 when none does
  std::int64_t odd_bars_line = 0;   // the first card line whose "|" count
                                    // is not that of a row of the card the
                                    // file makes (N + 1); 0 when none
  std::int64_t odd_bars_count = 0;  // the "|" in that line
};

// Looks at the lines the reader's first pass reads, as they go by, so that
// what may be a misread is found without a pass of its own.
class CardFileScan final : public CardLineObserver {
 public:
  void LinePiece(std::string_view bytes) override;
  void LineEnded() override;

  CardScan Result() const;

 private:
  std::int64_t line_ = 1;
  std::int64_t bars_ = 0;  // in the line so far
  bool lf_in_line_ = false;
  std::int64_t card_lines_ = 0;
  std::int64_t lone_lf_line_ = 0;
  // N is known only at the end: the first card line's "|" count is kept,
  // and the first card line whose count differs from it.
  std::int64_t first_card_line_ = 0;
  std::int64_t first_bars_ = 0;
  std::int64_t other_bars_line_ = 0;
  std::int64_t other_bars_ = 0;
};

// The warnings a scan of an N x N card's file calls for, without the
// "warning: " in front: one for lines that end in LF alone, one for a card
// line whose "|" count is not N + 1.
std::vector<std::string> CardWarnings(const CardScan& scan, std::int32_t size);

}  // namespace tallumo
