#include "card/number_check.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace tallumo {
namespace {

constexpr char kComma = ',';
constexpr std::string_view kCheckedStart = "checked ";
constexpr std::string_view kHitStart = "hit     ";
// A hit cell, trimmed.
constexpr std::string_view kMarkedText = "**";
// Up to this many fields that can hit, one pass over the card per field
// costs less than filing every cell first (two passes and a look-up each);
// so does a pass per field over a small card, where setting up the index
// would cost more than the few compares it saves.
constexpr std::int32_t kScannedFieldsAtMost = 2;
constexpr std::int64_t kScannedCellsAtMost = 1 << 14;

bool ScanningCostsLess(const Card& card, std::int32_t fields_that_can_hit) {
  const std::int64_t cells = std::int64_t{card.CardCols()} * card.CardRows();
  return fields_that_can_hit <= kScannedFieldsAtMost ||
         cells * fields_that_can_hit <= kScannedCellsAtMost;
}

// Calls check(k, field) for the fields of `fenced`, k from 1, in order.
template <typename Check>
void ForEachField(std::string_view fenced, Check check) {
  const std::int32_t comma_count = CountChar(kComma, fenced);
  FieldWalker walker(kComma, fenced);
  for (std::int32_t k = 1; k < comma_count; ++k) check(k, walker.Next());
}

// A cell holds at most kCellBytes bytes, so a longer trimmed field hits
// nothing.
bool CanHit(std::string_view trimmed) { return trimmed.size() <= kCellBytes; }

// The effects of one hit, in the order the callers see them: the cell
// reads as hit, then it is reported, then listed.
class HitRecorder {
 public:
  HitRecorder(Card& card, const HitMade& hit_made, std::string& hit_text)
      : card_(card), hit_made_(hit_made), hit_text_(hit_text) {}

  void Reserve(std::size_t more_bytes) { hit_text_.reserve(hit_text_.size() + more_bytes); }

  void Hit(std::int32_t col, std::int32_t row, std::string_view field) {
    assert(TextsMatch(card_.CardCells(col, row), field));
    card_.SetCardCell(col, row, kHitMarker);
    hit_made_(col, row);
    hit_text_ += ' ';
    hit_text_ += field;
  }

 private:
  Card& card_;
  const HitMade& hit_made_;
  std::string& hit_text_;
};

// Hits every cell that matches `field`, columns outside, rows inside.
void ScanForField(Card& card, std::string_view field, HitRecorder& recorder) {
  const std::string_view trimmed = TrimText(field);
  if (!CanHit(trimmed)) return;
  const CellKeyMatcher wanted = {TextKey(trimmed)};
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = NextMatchingRow(card, wanted, col, 0); row < card.CardRows();
         row = NextMatchingRow(card, wanted, col, row + 1)) {
      recorder.Hit(col, row, field);
    }
  }
}

// Tells `covered_found` every cell that reads as marked or free.
void ReportCovered(const Card& card, const CoveredFound& covered_found) {
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = NextMatchingRow(card, kCoveredCells, col, 0); row < card.CardRows();
         row = NextMatchingRow(card, kCoveredCells, col, row + 1)) {
      covered_found(col, row);
    }
  }
}

// ScanForField, in the same pass telling `covered_found` every cell that
// reads as marked or free before its hit.
void ScanForFieldAndCovered(Card& card, std::string_view field, HitRecorder& recorder,
                            const CoveredFound& covered_found) {
  const std::string_view trimmed = TrimText(field);
  if (!CanHit(trimmed)) {
    ReportCovered(card, covered_found);
    return;
  }
  const CellKeyMatcher wanted = {TextKey(trimmed)};
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = NextMatchingRow(card, wanted, kCoveredCells, col, 0);
         row < card.CardRows(); row = NextMatchingRow(card, wanted, kCoveredCells, col, row + 1)) {
      const std::uint32_t word = card.CellWord(col, row);
      if (kCoveredCells.Matches(word)) covered_found(col, row);
      if (wanted.Matches(word)) recorder.Hit(col, row, field);
    }
  }
}

// For a short list: each field compared with every cell.
void ScanEachField(Card& card, std::string_view fenced, HitRecorder& recorder,
                   const FieldStarted& field_started, const CoveredFound& covered_found) {
  ForEachField(fenced, [&](std::int32_t k, std::string_view field) {
    if (field_started) field_started(k, field);
    if (k == 1 && covered_found) {
      ScanForFieldAndCovered(card, field, recorder, covered_found);
    } else {
      ScanForField(card, field, recorder);
    }
  });
}

// A trimmed text of at most kCellBytes bytes as one number (CellKey): two
// such texts match exactly when their keys are equal.
using MatchKey = std::uint32_t;

MatchKey KeyOf(std::string_view trimmed) {
  assert(CanHit(trimmed));
  return TextKey(trimmed);
}

// The distinct keys of a list, each numbered (its slot) from 0 in the order
// first met. Open addressing, at most an eighth full: nearly every cell's
// key is none of the list's, and a sparse table tells so at the first
// entry it looks at, a branch the processor foresees.
class KeyTable {
 public:
  static constexpr std::int32_t kNoSlot = -1;

  explicit KeyTable(std::size_t most_keys)
      : entries_(std::bit_ceil(std::max<std::size_t>(8 * most_keys, 16))),
        mask_(entries_.size() - 1) {}

  // The slot of `key`, and whether it was added now. At most `most_keys`.
  std::pair<std::int32_t, bool> Add(MatchKey key) {
    Entry& entry = entries_[PlaceOf(key)];
    if (entry.key == key) return {entry.slot, false};
    entry = {key, size_};
    return {size_++, true};
  }

  std::int32_t Find(MatchKey key) const {
    const Entry& entry = entries_[PlaceOf(key)];
    return entry.key == key ? entry.slot : kNoSlot;
  }

  std::int32_t Size() const { return size_; }

 private:
  // No key: a key's top byte is its text's last, above 0x20, but for the
  // empty text's 0.
  static constexpr MatchKey kNoKey = 1;
  struct Entry {
    MatchKey key = kNoKey;
    std::int32_t slot = kNoSlot;
  };

  // The entry holding `key`, or the free one where it would go.
  std::size_t PlaceOf(MatchKey key) const {
    // The product's upper half, which every bit of a key stirs.
    std::size_t at =
        static_cast<std::size_t>((key * std::uint64_t{0x9E3779B97F4A7C15u}) >> 32) & mask_;
    while (entries_[at].key != key && entries_[at].key != kNoKey) {
      at = (at + 1) & mask_;
    }
    return at;
  }

  std::vector<Entry> entries_;
  std::size_t mask_;
  std::int32_t size_ = 0;
};

// Turns rising column-first positions into (col, row), dividing only when
// a step leaves the column.
class ColumnFirstCursor {
 public:
  explicit ColumnFirstCursor(std::int32_t rows) : rows_(rows) {}

  void Advance(std::int64_t step) {
    row_ += step;
    if (row_ >= rows_) {
      col_ += row_ / rows_;
      row_ %= rows_;
    }
  }
  std::int32_t Col() const { return static_cast<std::int32_t>(col_); }
  std::int32_t Row() const { return static_cast<std::int32_t>(row_); }

 private:
  std::int64_t rows_;
  std::int64_t col_ = 0;
  std::int64_t row_ = -1;  // before the first cell
};

// The cells of the card whose trimmed text is a key of the table, filed
// under the key's slot in column-first order. A slot keeps the gaps between
// its cells' positions, 7 bits a byte (LEB128): where one key fills a run of
// cells, a byte a cell.
class CellIndex {
 public:
  CellIndex(const Card& card, const KeyTable& keys)
      : rows_(card.CardRows()), lists_(static_cast<std::size_t>(keys.Size())) {
    // First pass: how many bytes each list takes; second: the bytes. With
    // few keys the first pass notes each cell's slot in a byte, so that the
    // second reads bytes instead of looking every cell up again.
    const auto cells =
        static_cast<std::size_t>(card.CardCols()) * static_cast<std::size_t>(card.CardRows());
    std::unique_ptr<std::uint8_t[]> noted;
    if (keys.Size() < kNotedSlotsBelow) noted.reset(new std::uint8_t[cells]);
    std::vector<std::int64_t> last(lists_.size(), -1);
    ForEachCellSlot(card, keys, [&](std::int32_t slot, std::int64_t position) {
      if (noted) noted[position] = static_cast<std::uint8_t>(slot + 1);
      if (slot == KeyTable::kNoSlot) return;
      List& list = lists_[static_cast<std::size_t>(slot)];
      list.end += GapBytes(position - last[slot] - 1);
      ++list.count;
      last[slot] = position;
    });
    std::size_t total = 0;
    for (List& list : lists_) {
      list.begin = total;
      total += list.end;
      list.end = list.begin;
    }
    // Lists longer than the notes: look the cells up again rather than hold
    // both, so that the index never takes much more than a byte a cell.
    if (total > cells) noted.reset();
    bytes_.reset(new std::uint8_t[total]);
    std::fill(last.begin(), last.end(), -1);
    const auto file = [&](std::int32_t slot, std::int64_t position) {
      if (slot == KeyTable::kNoSlot) return;
      List& list = lists_[static_cast<std::size_t>(slot)];
      list.end = WriteGap(position - last[slot] - 1, list.end);
      last[slot] = position;
    };
    if (noted) {
      for (std::size_t position = 0; position < cells; ++position) {
        file(noted[position] - 1, static_cast<std::int64_t>(position));
      }
    } else {
      ForEachCellSlot(card, keys, file);
    }
  }

  std::int64_t Count(std::int32_t slot) const {
    return lists_[static_cast<std::size_t>(slot)].count;
  }

  // Calls visit(col, row) for the cells of `slot`, column-first.
  template <typename Visit>
  void ForEachCell(std::int32_t slot, Visit visit) const {
    const List& list = lists_[static_cast<std::size_t>(slot)];
    const std::uint8_t* at = bytes_.get() + list.begin;
    ColumnFirstCursor cursor(rows_);
    for (std::int64_t i = 0; i < list.count; ++i) {
      std::uint64_t gap = 0;
      for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *at++;
        gap |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) break;
      }
      cursor.Advance(static_cast<std::int64_t>(gap) + 1);
      visit(cursor.Col(), cursor.Row());
    }
  }

 private:
  struct List {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int64_t count = 0;
  };

  // Keys fewer than this let a byte note a cell's slot, or none.
  static constexpr std::int32_t kNotedSlotsBelow = 255;

  // Calls visit(slot, position) for every cell in column-first order: the
  // slot of its trimmed text, or KeyTable::kNoSlot.
  template <typename Visit>
  static void ForEachCellSlot(const Card& card, const KeyTable& keys, Visit visit) {
    std::int64_t position = 0;
    for (std::int32_t col = 0; col < card.CardCols(); ++col) {
      for (std::int32_t row = 0; row < card.CardRows(); ++row, ++position) {
        visit(keys.Find(CellKey(card.CellWord(col, row))), position);
      }
    }
  }

  static std::size_t GapBytes(std::int64_t gap) {
    std::size_t bytes = 1;
    for (auto rest = static_cast<std::uint64_t>(gap); rest >= 0x80; rest >>= 7) {
      ++bytes;
    }
    return bytes;
  }

  std::size_t WriteGap(std::int64_t gap, std::size_t at) {
    auto rest = static_cast<std::uint64_t>(gap);
    for (; rest >= 0x80; rest >>= 7) {
      bytes_[at++] = static_cast<std::uint8_t>(rest | 0x80);
    }
    bytes_[at++] = static_cast<std::uint8_t>(rest);
    return at;
  }

  std::int32_t rows_;
  std::vector<List> lists_;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// The cells that read as hit, one bit each, for the field "**".
class MarkedCells {
 public:
  explicit MarkedCells(const Card& card)
      : rows_(card.CardRows()),
        words_(
            (static_cast<std::size_t>(card.CardCols()) * static_cast<std::size_t>(card.CardRows()) +
             63) /
            64) {}

  void Mark(std::int32_t col, std::int32_t row) {
    const std::size_t position = static_cast<std::size_t>(col) * rows_ + row;
    words_[position / 64] |= std::uint64_t{1} << (position % 64);
  }

  // Calls visit(col, row) for the marked cells, column-first.
  template <typename Visit>
  void ForEachCell(Visit visit) const {
    ColumnFirstCursor cursor(rows_);
    std::int64_t last = -1;
    for (std::size_t word = 0; word < words_.size(); ++word) {
      for (std::uint64_t bits = words_[word]; bits != 0; bits &= bits - 1) {
        const auto position = static_cast<std::int64_t>(word * 64) + std::countr_zero(bits);
        cursor.Advance(position - last);
        last = position;
        visit(cursor.Col(), cursor.Row());
      }
    }
  }

 private:
  std::size_t rows_;
  std::vector<std::uint64_t> words_;
};

// For a longer list: every cell filed once under the field it matches, then
// each field's cells taken from the index. A field that repeats an earlier
// one finds its cells already hit; the field "**" takes every cell that
// reads as hit by then.
class FiledCheck {
 public:
  // Throws std::bad_alloc, before any effect, when the index does not fit.
  FiledCheck(const Card& card, std::string_view fenced)
      : fenced_(fenced),
        keys_(static_cast<std::size_t>(CountChar(kComma, fenced))),
        parts_(PlanFields()),
        index_(card, keys_) {
    const std::int32_t marked_slot = keys_.Find(KeyOf(kMarkedText));
    if (marked_slot == KeyTable::kNoSlot) return;
    marked_.emplace(card);
    marked_count_ = index_.Count(marked_slot);
    index_.ForEachCell(marked_slot,
                       [&](std::int32_t col, std::int32_t row) { marked_->Mark(col, row); });
  }

  // How many bytes the hits will add to the hit text.
  std::size_t HitTextBytes() const {
    std::size_t bytes = 0;
    std::int64_t marked_count = marked_count_;
    ForEachField(fenced_, [&](std::int32_t k, std::string_view field) {
      const std::int32_t part = parts_[static_cast<std::size_t>(k - 1)];
      std::int64_t hits = 0;
      if (part == kHitsMarked) hits = marked_count;
      if (part >= 0) {
        hits = index_.Count(part);
        marked_count += hits;
      }
      bytes += static_cast<std::size_t>(hits) * (1 + field.size());
    });
    return bytes;
  }

  void Run(HitRecorder& recorder, const FieldStarted& field_started) {
    ForEachField(fenced_, [&](std::int32_t k, std::string_view field) {
      if (field_started) field_started(k, field);
      const std::int32_t part = parts_[static_cast<std::size_t>(k - 1)];
      if (part == kHitsMarked) {
        marked_->ForEachCell(
            [&](std::int32_t col, std::int32_t row) { recorder.Hit(col, row, field); });
      } else if (part >= 0) {
        index_.ForEachCell(part, [&](std::int32_t col, std::int32_t row) {
          recorder.Hit(col, row, field);
          if (marked_) marked_->Mark(col, row);
        });
      }
    });
  }

 private:
  // What a field hits: the cells of a slot, or one of these.
  static constexpr std::int32_t kHitsNothing = -1;
  static constexpr std::int32_t kHitsMarked = -2;

  // Gives every field its part, adding the keys to keys_; with a field "**",
  // the cells that read as hit before the check get a slot too.
  std::vector<std::int32_t> PlanFields() {
    std::vector<std::int32_t> parts;
    bool any_marked = false;
    ForEachField(fenced_, [&](std::int32_t, std::string_view field) {
      const std::string_view trimmed = TrimText(field);
      std::int32_t part = kHitsNothing;
      if (trimmed == kMarkedText) {
        part = kHitsMarked;
        any_marked = true;
      } else if (CanHit(trimmed)) {
        const auto [slot, added] = keys_.Add(KeyOf(trimmed));
        if (added) part = slot;
      }
      parts.push_back(part);
    });
    if (any_marked) keys_.Add(KeyOf(kMarkedText));
    return parts;
  }

  std::string_view fenced_;
  KeyTable keys_;
  std::vector<std::int32_t> parts_;  // of field k at k - 1; fills keys_
  CellIndex index_;
  std::optional<MarkedCells> marked_;  // with a field "**" only
  std::int64_t marked_count_ = 0;
};

}  // namespace

CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made) {
  return CheckCalledNumbers(card, called, hit_made, {}, {});
}

CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made,
                               const FieldStarted& field_started) {
  return CheckCalledNumbers(card, called, hit_made, field_started, {});
}

CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made,
                               const FieldStarted& field_started,
                               const CoveredFound& covered_found) {
  std::string fenced;
  fenced.reserve(called.size() + 2);
  fenced += kComma;
  fenced += called;
  fenced += kComma;

  CheckResult result{std::string(kCheckedStart), std::string(kHitStart)};
  result.checked_text.reserve(kCheckedStart.size() + called.size() + 1);
  std::int32_t fields_that_can_hit = 0;
  ForEachField(fenced, [&](std::int32_t, std::string_view field) {
    result.checked_text += ' ';
    result.checked_text += field;
    if (CanHit(TrimText(field))) ++fields_that_can_hit;
  });
  HitRecorder recorder(card, hit_made, result.hit_text);
  if (!ScanningCostsLess(card, fields_that_can_hit)) {
    std::optional<FiledCheck> filed;
    try {
      filed.emplace(card, fenced);
      recorder.Reserve(filed->HitTextBytes());
    } catch (const std::bad_alloc&) {
      filed.reset();  // the scan needs no memory beside the card
    }
    if (filed) {
      if (covered_found) ReportCovered(card, covered_found);
      filed->Run(recorder, field_started);
      return result;
    }
  }
  ScanEachField(card, fenced, recorder, field_started, covered_found);
  return result;
}

// A loop that only reads, so that the card stays in registers, laid out
// for the cells that do not match, nearly all of them. Out of line, so
// that the callers' loops around it do not change that layout.
std::int32_t NextMatchingRow(const Card& card, const CellKeyMatcher& matcher, std::int32_t col,
                             std::int32_t row) {
  for (; row < card.CardRows(); ++row) {
    if (matcher.Matches(card.CellWord(col, row))) [[unlikely]]
      break;
  }
  return row;
}

std::int32_t NextMatchingRow(const Card& card, const CellKeyMatcher& one,
                             const CellKeyMatcher& other, std::int32_t col, std::int32_t row) {
  for (; row < card.CardRows(); ++row) {
    const std::uint32_t word = card.CellWord(col, row);
    // Both tests at once: they share the word's kept bytes.
    if (one.Matches(word) | other.Matches(word)) [[unlikely]]
      break;
  }
  return row;
}

std::int32_t CountChar(char sep, std::string_view s) {
  return static_cast<std::int32_t>(std::count(s.begin(), s.end(), sep));
}

std::string_view NthField(char sep, std::string_view s, std::int32_t k) {
  assert(k >= 1);
  FieldWalker walker(sep, s);
  std::string_view field;
  for (std::int32_t seen = 0; seen < k; ++seen) field = walker.Next();
  return field;
}

FieldWalker::FieldWalker(char sep, std::string_view s) : sep_(sep) {
  const std::size_t first = s.find(sep);
  if (first != std::string_view::npos) rest_ = s.substr(first + 1);
}

std::string_view FieldWalker::Next() {
  const std::size_t end = rest_.find(sep_);
  assert(end != std::string_view::npos);
  const std::string_view field = rest_.substr(0, end);
  rest_.remove_prefix(end + 1);
  return field;
}

}  // namespace tallumo
