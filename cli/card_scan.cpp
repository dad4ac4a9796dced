#include "cli/card_scan.h"

#include <algorithm>
#include <cstring>

namespace tallumo {
namespace {

constexpr char kLf = '\n';
constexpr char kBar = '|';

// Bytes in words of eight: a byte equal to b is a zero byte of the word
// xor eight b's, and a zero byte is one whose 7 low bits, plus 0x7F, do not
// carry into its high bit, which is clear too.
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kLow7 = kOnes * 0x7F;
constexpr std::uint64_t kHigh = kOnes * 0x80;

// 0x80 in every byte of `word` equal to the byte of `pattern`, else 0.
std::uint64_t EqualBytes(std::uint64_t word, std::uint64_t pattern) {
  const std::uint64_t x = word ^ pattern;
  return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

// The eight bytes of `word` added up: pairs into 16-bit lanes (each at most
// 510), then the four lanes into the top one.
std::uint64_t SumOfBytes(std::uint64_t word) {
  constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FF;
  constexpr std::uint64_t kLanes = 0x0001000100010001;
  const std::uint64_t pairs = (word & kLowBytes) + ((word >> 8) & kLowBytes);
  return (pairs * kLanes) >> 48;
}

struct PieceCounts {
  std::int64_t bars = 0;
  bool has_lf = false;
};

// One look at each byte for both: the per-byte flags are summed in the
// bytes of one word, each of which holds at most 255 of them.
PieceCounts CountBarsAndLf(std::string_view bytes) {
  constexpr std::uint64_t kBars = kOnes * static_cast<unsigned char>(kBar);
  constexpr std::uint64_t kLfs = kOnes * static_cast<unsigned char>(kLf);
  constexpr std::size_t kWordsPerSum = 255;
  PieceCounts counts;
  std::uint64_t lf_seen = 0;
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    const std::size_t words = std::min(kWordsPerSum, (bytes.size() - at) / 8);
    std::uint64_t sums = 0;
    for (std::size_t i = 0; i < words; ++i, at += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + at, 8);
      sums += EqualBytes(word, kBars) >> 7;
      lf_seen |= EqualBytes(word, kLfs);
    }
    counts.bars += static_cast<std::int64_t>(SumOfBytes(sums));
  }
  const std::string_view tail = bytes.substr(at);
  counts.bars += std::count(tail.begin(), tail.end(), kBar);
  counts.has_lf = lf_seen != 0 || tail.find(kLf) != std::string_view::npos;
  return counts;
}

}  // namespace

void CardFileScan::LinePiece(std::string_view bytes) {
  const PieceCounts counts = CountBarsAndLf(bytes);
  bars_ += counts.bars;
  lf_in_line_ = lf_in_line_ || counts.has_lf;
}

void CardFileScan::LineEnded() {
  if (lf_in_line_ && lone_lf_line_ == 0) lone_lf_line_ = line_;
  if (bars_ > 0) {
    if (++card_lines_ == 1) {
      first_card_line_ = line_;
      first_bars_ = bars_;
    } else if (bars_ != first_bars_ && other_bars_line_ == 0) {
      other_bars_line_ = line_;
      other_bars_ = bars_;
    }
  }
  ++line_;
  bars_ = 0;
  lf_in_line_ = false;
}

CardScan CardFileScan::Result() const {
  CardScan scan;
  scan.card_lines = card_lines_;
  scan.lone_lf_line = lone_lf_line_;
  if (card_lines_ == 0) return scan;
  if (first_bars_ != card_lines_ + 1) {
    scan.odd_bars_line = first_card_line_;
    scan.odd_bars_count = first_bars_;
  } else {
    scan.odd_bars_line = other_bars_line_;
    scan.odd_bars_count = other_bars_;
  }
  return scan;
}

std::vector<std::string> CardWarnings(const CardScan& scan, std::int32_t size) {
  std::vector<std::string> warnings;
  if (scan.lone_lf_line != 0) {
    warnings.push_back("line " + std::to_string(scan.lone_lf_line) +
                       " holds an LF that follows no CR: card files need "
                       "CR LF line ends, and lines that end in LF alone "
                       "read as one line");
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
