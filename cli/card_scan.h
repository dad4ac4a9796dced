#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Looks at a card file's bytes, as the reader cuts them into lines, for
// what may be a misread.
CardScan ScanCardFile(std::string_view bytes);

// The warnings a scan of an N x N card's file calls for, without the
// "warning: " in front: one for lines that end in LF alone, one for a card
// line whose "|" count is not N + 1.
std::vector<std::string> CardWarnings(const CardScan& scan, std::int32_t size);

}  // namespace tallumo
