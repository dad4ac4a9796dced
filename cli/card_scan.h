#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallumo {

// What one quick pass over a card file finds, under the reader's line rules
// (a line ends at CR, with one LF after the CR; 0x1A ends the data). Lines
// are counted from 1.
struct CardScan {
  std::int64_t card_lines = 0;      // lines that hold a "|"
  std::int64_t lone_lf_line = 0;    // the first line holding an LF that
                                    // follows no CR; 0 when none does
  std::int64_t odd_bars_line = 0;   // the first card line whose "|" count
                                    // is not the expected one; 0 when none
  std::int64_t odd_bars_count = 0;  // the "|" in that line
};

// Scans the file at `path` with read(2) and memchr, a buffer at a time, so
// it never holds the file. `bars_per_card_line` is the count of "|" every
// card line should hold, or 0 to look at no count. Gives nullopt when the
// file cannot be read.
std::optional<CardScan> ScanCardFile(const std::string& path, std::int64_t bars_per_card_line);

// The warnings a scan of an N x N card's file calls for, without the
// "warning: " in front: one for lines that end in LF alone, one for a card
// line whose "|" count is not N + 1.
std::vector<std::string> CardWarnings(const CardScan& scan, std::int32_t size);

}  // namespace tallumo
