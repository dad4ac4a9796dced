#include "card/number_check.h"

#include <algorithm>
#include <cassert>

namespace tallumo {
namespace {

constexpr char kComma = ',';
constexpr std::string_view kCheckedStart = "checked ";
constexpr std::string_view kHitStart = "hit     ";

// Marks every cell matching `field`, columns outside, rows inside.
void CheckField(Card& card, std::string_view field, const HitMade& hit_made,
                std::string& hit_text) {
  const std::string_view wanted = TrimText(field);
  // A cell holds at most kCellBytes bytes, so a longer field hits nothing.
  if (wanted.size() > kCellBytes) return;
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      if (TrimText(card.CardCells(col, row)) != wanted) continue;
      card.SetCardCell(col, row, kHitMarker);
      hit_made(col, row);
      hit_text += ' ';
      hit_text += field;
    }
  }
}

}  // namespace

CheckResult CheckCalledNumbers(Card& card, std::string_view called,
                               const HitMade& hit_made) {
  return CheckCalledNumbers(card, called, hit_made, {});
}

CheckResult CheckCalledNumbers(Card& card, std::string_view called,
                               const HitMade& hit_made,
                               const FieldStarted& field_started) {
  std::string fenced;
  fenced.reserve(called.size() + 2);
  fenced += kComma;
  fenced += called;
  fenced += kComma;

  CheckResult result{std::string(kCheckedStart), std::string(kHitStart)};
  result.checked_text.reserve(kCheckedStart.size() + called.size() + 1);
  // Walks the fields in order: field k is what NthField(",", fenced, k) gives.
  std::size_t field_start = 1;
  const std::int32_t comma_count = CountChar(kComma, fenced);
  for (std::int32_t k = 1; k < comma_count; ++k) {
    const std::size_t field_end = fenced.find(kComma, field_start);
    const std::string_view field =
        std::string_view(fenced).substr(field_start, field_end - field_start);
    result.checked_text += ' ';
    result.checked_text += field;
    if (field_started) field_started(k, field);
    CheckField(card, field, hit_made, result.hit_text);
    field_start = field_end + 1;
  }
  return result;
}

std::int32_t CountChar(char sep, std::string_view s) {
  return static_cast<std::int32_t>(std::count(s.begin(), s.end(), sep));
}

std::string_view NthField(char sep, std::string_view s, std::int32_t k) {
  assert(k >= 1);
  std::size_t start = std::string_view::npos;
  for (std::int32_t seen = 0; seen < k; ++seen) {
    start = s.find(sep, start == std::string_view::npos ? 0 : start + 1);
    assert(start != std::string_view::npos);
  }
  const std::size_t end = s.find(sep, start + 1);
  assert(end != std::string_view::npos);
  return s.substr(start + 1, end - start - 1);
}

}  // namespace tallumo
