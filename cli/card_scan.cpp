#include "cli/card_scan.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallumo {
namespace {

constexpr char kLf = '\n';
constexpr char kBar = '|';

struct PieceCounts {
  std::int64_t bars = 0;
  bool has_lf = false;
};

// The plain way, for the bytes the wide way leaves, and where there is none.
PieceCounts CountBarsAndLfByte(std::string_view bytes) {
  PieceCounts counts;
  counts.bars = std::count(bytes.begin(), bytes.end(), kBar);
  counts.has_lf = bytes.find(kLf) != std::string_view::npos;
  return counts;
}

// At most this many blocks between two sums of the per-byte counters, each
// of which holds at most 255.
constexpr std::size_t kBlocksPerSum = 255;

#if defined(__SSE2__)
// Sixteen bytes at a time: a compare gives -1 in each equal byte, which
// the counters take away; psadbw adds each half's eight counters up.
PieceCounts CountBarsAndLf(std::string_view bytes) {
  const __m128i bars = _mm_set1_epi8(kBar);
  const __m128i lfs = _mm_set1_epi8(kLf);
  PieceCounts counts;
  __m128i lf_seen = _mm_setzero_si128();
  std::size_t at = 0;
  while (bytes.size() - at >= 16) {
    const std::size_t blocks = std::min(kBlocksPerSum, (bytes.size() - at) / 16);
    __m128i counters = _mm_setzero_si128();
    for (std::size_t i = 0; i < blocks; ++i, at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(block, bars));
      lf_seen = _mm_or_si128(lf_seen, _mm_cmpeq_epi8(block, lfs));
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    counts.bars += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
  }
  const PieceCounts tail = CountBarsAndLfByte(bytes.substr(at));
  counts.bars += tail.bars;
  counts.has_lf = _mm_movemask_epi8(lf_seen) != 0 || tail.has_lf;
  return counts;
}
#else
PieceCounts CountBarsAndLf(std::string_view bytes) { return CountBarsAndLfByte(bytes); }
#endif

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
