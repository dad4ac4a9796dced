#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "card/card.h"

namespace tallumo {

// Fast paths for loops over many cells: a cell read as one word
// (Card::CellWord) and trimmed without a byte loop. Bytes of 0x20 or less
// are trimmed, and so are the unused 0 bytes of a word.

// The bytes of `word` above 0x20, each one's top bit set. A byte below 0x80
// plus 0x5F reaches 0x80 exactly when it is above 0x20, and carries into no
// other byte.
constexpr std::uint32_t KeptBytes(std::uint32_t word) {
  return (((word & 0x7F7F7F7Fu) + 0x5F5F5F5Fu) | word) & 0x80808080u;
}

// The four bits KeptBytes sets (7, 15, 23, 31) as a number 0 to 15, bit i
// for byte i. The product moves them to bits 28 to 31; every other partial
// product lands on a bit of its own below 28 or past 31, so none carries
// into them.
constexpr std::size_t KeptPattern(std::uint32_t kept) { return (kept * 0x00204081u) >> 28; }

// For each pattern of kept bytes, where a word's trimmed text stands: the
// bytes from the first kept one to the last, and the factor that moves the
// last to the top byte. Nothing kept: the empty text, no bytes.
struct TrimmedPlace {
  std::uint32_t span = 0;
  std::uint32_t to_top = 0;
};
inline constexpr std::array<TrimmedPlace, 16> kTrimmedPlaces = [] {
  std::array<TrimmedPlace, 16> places;
  for (unsigned pattern = 1; pattern < places.size(); ++pattern) {
    const int first = std::countr_zero(pattern);
    const int last = std::bit_width(pattern) - 1;
    const std::uint64_t through_last = (std::uint64_t{1} << (8 * (last + 1))) - 1;
    const std::uint64_t before_first = (std::uint64_t{1} << (8 * first)) - 1;
    places[pattern] = {static_cast<std::uint32_t>(through_last & ~before_first),
                       std::uint32_t{1} << (8 * (3 - last))};
  }
  return places;
}();

// The trimmed text of a cell word as one number, moved up so that its last
// byte is the top one (by a product: a shift by a varying amount costs
// several steps on common processors). Two cells match exactly when their
// keys are equal; the length needs no field of its own, as a trimmed text
// starts with a byte above 0x20 and the empty one is 0.
constexpr std::uint32_t CellKey(std::uint32_t word) {
  const TrimmedPlace& place = kTrimmedPlaces[KeptPattern(KeptBytes(word))];
  return (word & place.span) * place.to_top;
}

// The key of a cell holding `text`; text.size() <= kCellBytes.
constexpr std::uint32_t TextKey(std::string_view text) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < text.size() && i < kCellBytes; ++i) {
    word |= std::uint32_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return CellKey(word);
}

// Tells whether cell words have one of a few keys, in a few steps of fixed
// cost and with no shift by a varying amount (several steps on common
// processors): which bytes a word keeps gives the only place its trimmed
// text can stand, and a table made once gives, for each such pattern, the
// bytes the word must hold there.
class CellKeyMatcher {
 public:
  // Keys whose texts keep bytes in different patterns: a number and "**",
  // not "12" and "34".
  constexpr CellKeyMatcher(std::initializer_list<std::uint32_t> keys) {
    for (const std::uint32_t key : keys) {
      // The text's bytes moved down to the low end.
      const auto size = kCellBytes - static_cast<std::size_t>(std::countr_zero(key) / 8);
      const auto text = static_cast<std::uint32_t>(std::uint64_t{key} >> (8 * (kCellBytes - size)));
      const std::uint64_t span = (std::uint64_t{1} << (8 * size)) - 1;
      // Each place the text fits in a word; the empty text keeps nothing.
      for (std::size_t first = 0; first + size <= kCellBytes && (size > 0 || first == 0); ++first) {
        const auto at = [&](std::uint64_t bytes) {
          return static_cast<std::uint32_t>(bytes << (8 * first));
        };
        Place& place = places_[KeptPattern(at(KeptBytes(text)))];
        assert(place.bytes == kNoBytes);
        place = {at(span), at(text)};
      }
    }
  }

  constexpr bool Matches(std::uint32_t word) const {
    const Place& place = places_[KeptPattern(KeptBytes(word))];
    return (word & place.span) == place.bytes;
  }

 private:
  // Never (word & span) for a pattern no key keeps.
  static constexpr std::uint32_t kNoBytes = 1;
  struct Place {
    std::uint32_t span = 0;  // where the trimmed text stands
    std::uint32_t bytes = kNoBytes;
  };
  Place places_[16] = {};
};

// The cells that read as marked or free.
inline constexpr CellKeyMatcher kCoveredCells = {TextKey("**"), TextKey("FREE")};

// ClassifyCell of a card's cell.
inline CellKind ClassifyCardCell(const Card& card, std::int32_t col, std::int32_t row) {
  const std::uint32_t word = card.CellWord(col, row);
  if (!kCoveredCells.Matches(word)) return CellKind::kNumber;
  // "FREE" fills a cell: only the one word trims to it.
  return word == TextKey("FREE") ? CellKind::kFree : CellKind::kMarked;
}

// Whether a card's cell reads as marked or free.
inline bool IsCoveredCell(const Card& card, std::int32_t col, std::int32_t row) {
  return kCoveredCells.Matches(card.CellWord(col, row));
}

// The first row from `row` on whose cell in column `col` `matcher` matches,
// or CardRows(): the scan of a column.
std::int32_t NextMatchingRow(const Card& card, const CellKeyMatcher& matcher, std::int32_t col,
                             std::int32_t row);
// The same for a cell either matcher matches.
std::int32_t NextMatchingRow(const Card& card, const CellKeyMatcher& one,
                             const CellKeyMatcher& other, std::int32_t col, std::int32_t row);

// What one check hands back: the two texts the status bar shows.
struct CheckResult {
  std::string checked_text;  // "checked " and " " + field for every field
  std::string hit_text;      // "hit     " and " " + field for every hit
};

// Told each hit cell as it is made, before it is listed in the hit text.
using HitMade = std::function<void(std::int32_t col, std::int32_t row)>;
// Told each field, numbered k from 1, before its cells are checked; the hits
// reported after it up to the next field are that field's.
using FieldStarted = std::function<void(std::int32_t k, std::string_view field)>;
// Told a cell that reads as marked or free before the check.
using CoveredFound = std::function<void(std::int32_t col, std::int32_t row)>;

// Runs the comma-separated `called` list against `card`: every cell that
// matches a field (TextsMatch) becomes kHitMarker and is reported to
// `hit_made`. Fields are taken as typed, empty ones included; field after
// field, each one's cells column by column, row by row. The notifications
// may read the card but must not change it.
//
// Time: one pass over the cells for a list of one or two fields that can
// hit; for a longer one, two passes that file the cells under the fields
// they match, then each hit once; memory beside the card about a byte a
// cell for that index.
CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made);
CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made,
                               const FieldStarted& field_started);
// As above, and tells `covered_found` each cell that reads as marked or free
// before the check, once: with a short list in the first field's pass over
// the cells (among its hits, each before the cell's own hit), else before
// the first field.
CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made,
                               const FieldStarted& field_started,
                               const CoveredFound& covered_found);

// The number of bytes of `s` equal to `sep`.
std::int32_t CountChar(char sep, std::string_view s);

// The bytes of `s` between the k-th and the (k + 1)-th `sep`, k from 1;
// both must exist.
std::string_view NthField(char sep, std::string_view s, std::int32_t k);

// Walks the fields of `s` in order, each byte once: the k-th Next() gives
// NthField(sep, s, k).
class FieldWalker {
 public:
  FieldWalker(char sep, std::string_view s);
  // The next field; only while one more `sep` follows it.
  std::string_view Next();

 private:
  char sep_;
  std::string_view rest_;  // the bytes after the last `sep` passed
};

}  // namespace tallumo
