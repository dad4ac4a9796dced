#include "card/number_check.h"

#include <algorithm>
#include <cassert>
#include <numeric>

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

// The cells of a card filed under the first field that hits them, each
// field's in order: field k's at [ends[k - 1], ends[k]) of `positions`.
struct FiledCells {
  std::vector<std::size_t> ends;
  std::vector<Position> positions;
};

// Two passes: one counts each field's cells, the next puts them in place.
FiledCells FileCells(const Card& card, const CalledList& called) {
  FiledCells filed;
  filed.ends.assign(static_cast<std::size_t>(called.FieldCount()) + 1, 0);
  ForEachCell(card, [&](Position, std::string_view trimmed) {
    const std::int32_t k = called.FirstFieldOf(trimmed);
    if (k > 0) ++filed.ends[static_cast<std::size_t>(k)];
  });
  std::partial_sum(filed.ends.begin(), filed.ends.end(), filed.ends.begin());
  filed.positions.resize(filed.ends.back());
  std::vector<std::size_t> next(filed.ends.begin(), filed.ends.end() - 1);
  ForEachCell(card, [&](Position position, std::string_view trimmed) {
    const std::int32_t k = called.FirstFieldOf(trimmed);
    if (k > 0) filed.positions[next[static_cast<std::size_t>(k - 1)]++] = position;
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
    for (std::size_t i = filed.ends[k_index - 1]; i < filed.ends[k_index]; ++i) {
      Hit(card, filed.positions[i], field, hit_made, result.hit_text);
      if (called.AnyHitsMarked()) marked.push_back(filed.positions[i]);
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
