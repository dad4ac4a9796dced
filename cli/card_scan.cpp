#include "cli/card_scan.h"

#include <algorithm>

#include "platform/runtime/text_file.h"

namespace tallumo {
namespace {

constexpr char kLf = '\n';
constexpr char kBar = '|';

}  // namespace

CardScan ScanCardFile(std::string_view bytes) {
  CardScan scan;
  // N is known only at the end: the first card line's "|" count is kept,
  // and the first card line whose count differs from it.
  std::int64_t first_card_line = 0;
  std::int64_t first_bars = 0;
  std::int64_t other_bars_line = 0;
  std::int64_t other_bars = 0;
  TextLines lines(bytes);
  std::int64_t number = 0;
  for (std::string_view line; lines.Next(line);) {
    ++number;
    if (scan.lone_lf_line == 0 && line.find(kLf) != std::string_view::npos) {
      scan.lone_lf_line = number;
    }
    const std::int64_t bars = std::ranges::count(line, kBar);
    if (bars == 0) continue;
    if (++scan.card_lines == 1) {
      first_card_line = number;
      first_bars = bars;
    } else if (bars != first_bars && other_bars_line == 0) {
      other_bars_line = number;
      other_bars = bars;
    }
  }
  if (scan.card_lines == 0) return scan;
  if (first_bars != scan.card_lines + 1) {
    scan.odd_bars_line = first_card_line;
    scan.odd_bars_count = first_bars;
  } else {
    scan.odd_bars_line = other_bars_line;
    scan.odd_bars_count = other_bars;
  }
  return scan;
}

std::vector<std::string> CardWarnings(const CardScan& scan, std::int32_t size) {
  std::vector<std::string> warnings;
  if (scan.lone_lf_line != 0) {
    warnings.push_back("line " + std::to_string(scan.lone_lf_line) +
                       " holds an LF that follows no CR: in a file that "
                       "holds a CR, lines that end in LF alone read as "
                       "one line");
  }
  if (scan.odd_bars_line != 0 && size > 0) {
    const std::string n = std::to_string(size);
    warnings.push_back("line " + std::to_string(scan.odd_bars_line) + " holds " +
                       std::to_string(scan.odd_bars_count) + " \"|\" where a row of a " + n +
                       " x " + n + " card holds " + std::to_string(size + 1));
  }
  return warnings;
}

}  // namespace tallumo
