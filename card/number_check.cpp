#include "card/number_check.h"

#include <algorithm>
#include <cassert>
#include <memory>

namespace tallumo {
namespace {

constexpr char kComma = ',';
constexpr std::string_view kCheckedStart = "checked ";
constexpr std::string_view kHitStart = "hit     ";

// A cell's place counted column by column, row by row: the order in which a
// field hits its cells.
using Position = std::int64_t;

// Calls visit(position, trimmed text) for every cell, in order.
template <typename Visit>
void ForEachCell(const Card& card, Visit visit) {
  Position position = 0;
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row, ++position) {
      visit(position, TrimText(card.CardCells(col, row)));
    }
  }
}

// The cells of a card filed under the first field that hits them, in one
// pass: field k's cells are a chain in order, from first[k] through next[]
// (a cell's next one of the same field), count[k] of them.
struct FiledCells {
  std::vector<Position> first;
  std::vector<Position> last;
  std::vector<std::int64_t> count;
  std::unique_ptr<Position[]> next;  // set only where a chain goes on
};

FiledCells FileCells(const Card& card, const CalledList& called) {
  const auto fields = static_cast<std::size_t>(called.FieldCount()) + 1;
  FiledCells filed{std::vector<Position>(fields), std::vector<Position>(fields),
                   std::vector<std::int64_t>(fields), nullptr};
  filed.next = std::make_unique_for_overwrite<Position[]>(
      static_cast<std::size_t>(card.CardCols()) * static_cast<std::size_t>(card.CardRows()));
  ForEachCell(card, [&](Position position, std::string_view trimmed) {
    const auto k = static_cast<std::size_t>(called.FirstFieldOf(trimmed));
    if (k == 0) return;
    if (filed.count[k]++ == 0) {
      filed.first[k] = position;
    } else {
      filed.next[static_cast<std::size_t>(filed.last[k])] = position;
    }
    filed.last[k] = position;
  });
  return filed;
}

// The cells that read as marked before the check.
std::vector<Position> MarkedCells(const Card& card) {
  std::vector<Position> marked;
  ForEachCell(card, [&](Position position, std::string_view trimmed) {
    if (trimmed == kMarkedText) marked.push_back(position);
  });
  return marked;
}

// The effects of one hit, in the order the callers see them: the cell
// reads as hit, then it is reported, then listed.
void Hit(Card& card, Position position, std::string_view field, const HitMade& hit_made,
         std::string& hit_text) {
  const auto col = static_cast<std::int32_t>(position / card.CardRows());
  const auto row = static_cast<std::int32_t>(position % card.CardRows());
  assert(TextsMatch(card.CardCells(col, row), field));
  card.SetCardCell(col, row, kHitMarker);
  hit_made(col, row);
  hit_text += ' ';
  hit_text += field;
}

}  // namespace

CalledList::CalledList(std::string_view called) : checked_text_(kCheckedStart) {
  // The fields are the texts between the commas of "," + called + ",".
  for (std::size_t start = 0;;) {
    const std::size_t end = called.find(kComma, start);
    AddField(called.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

CalledList::CalledList(const std::vector<std::string>& fields) : checked_text_(kCheckedStart) {
  for (const std::string& field : fields) AddField(field);
}

void CalledList::AddField(std::string_view typed) {
  const std::string_view trimmed = TrimText(typed);
  fields_.push_back({std::string(typed), trimmed == kMarkedText});
  checked_text_ += ' ';
  checked_text_ += typed;
  if (fields_.back().hits_marked) {
    any_hits_marked_ = true;
  } else {
    first_field_.try_emplace(std::string(trimmed), FieldCount());
  }
}

std::int32_t CalledList::FirstFieldOf(std::string_view trimmed) const {
  const auto found = first_field_.find(trimmed);
  return found == first_field_.end() ? 0 : found->second;
}

CheckResult CheckCalledNumbers(Card& card, const CalledList& called, const HitMade& hit_made,
                               const FieldStarted& field_started) {
  CheckResult result{called.CheckedText(), std::string(kHitStart)};
  const FiledCells filed = FileCells(card, called);
  // Room for the hits of every field but "**", whose come as they come: a
  // text grown by doubling would hold its old bytes beside the new ones.
  std::size_t hit_bytes = result.hit_text.size();
  for (std::int32_t k = 1; k <= called.FieldCount(); ++k) {
    if (called.HitsMarked(k)) continue;
    const auto count = static_cast<std::size_t>(filed.count[static_cast<std::size_t>(k)]);
    hit_bytes += count * (1 + called.Field(k).size());
  }
  result.hit_text.reserve(hit_bytes);
  // With a field "**": what reads as marked, kept in order up to `sorted`,
  // the hits after it added since the last such field.
  std::vector<Position> marked;
  if (called.AnyHitsMarked()) marked = MarkedCells(card);
  std::size_t sorted = marked.size();
  for (std::int32_t k = 1; k <= called.FieldCount(); ++k) {
    const std::string_view field = called.Field(k);
    if (field_started) field_started(k, field);
    if (called.HitsMarked(k)) {
      std::sort(marked.begin() + static_cast<std::ptrdiff_t>(sorted), marked.end());
      std::inplace_merge(marked.begin(), marked.begin() + static_cast<std::ptrdiff_t>(sorted),
                         marked.end());
      sorted = marked.size();
      for (const Position position : marked) Hit(card, position, field, hit_made, result.hit_text);
      continue;
    }
    const auto k_index = static_cast<std::size_t>(k);
    Position position = filed.first[k_index];
    for (std::int64_t i = 0; i < filed.count[k_index]; ++i) {
      if (i > 0) position = filed.next[static_cast<std::size_t>(position)];
      Hit(card, position, field, hit_made, result.hit_text);
      if (called.AnyHitsMarked()) marked.push_back(position);
    }
  }
  return result;
}

CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made,
                               const FieldStarted& field_started) {
  return CheckCalledNumbers(card, CalledList(called), hit_made, field_started);
}

std::int32_t CountChar(char sep, std::string_view s) {
  return static_cast<std::int32_t>(std::count(s.begin(), s.end(), sep));
}

std::string_view NthField(char sep, std::string_view s, std::int32_t k) {
  assert(k >= 1);
  std::size_t start = 0;
  for (std::int32_t seen = 0; seen < k; ++seen) start = s.find(sep, start) + 1;
  return s.substr(start, s.find(sep, start) - start);
}

}  // namespace tallumo
