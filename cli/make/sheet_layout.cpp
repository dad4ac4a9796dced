/*
 * Lays out equal square cards in a grid centred on A4 (210 x 297 mm) or letter (215.9 x 279.4 mm),
 * inside a 10 mm margin with 8 mm between cards. For 5 x 5 cards on A4, a card is 5 x (13 +
 * 0.8125) = 69.0625 mm, and a slot with its 7 mm title is 76.0625. That gives floor((190 + 8) /
 * 77.0625) = 2 columns and floor((277 + 8) / 84.0625) = 3 rows, 6 a page. The first card's left
 * edge then sits at (210 - 146.125) / 2 = 31.9375 mm.
 */
#include "cli/make/sheet_layout.h"

#include <algorithm>
#include <cmath>

namespace tallumo {
namespace {

constexpr double kCell = 13;
// As in the window's grid: 2 units of line to 32 of cell.
constexpr double kLine = kCell * 2 / 32;
constexpr double kMargin = 10;  // kept clear for any printer
constexpr double kGap = 8;      // room to cut between cards
constexpr double kTitleHeight = 7;

// n items need n - 1 gaps, hence the gap added to the room; at least 1 is returned even when one
// item is larger than the room.
std::int32_t HowManyFit(double room, double item) {
  return std::max<std::int32_t>(
      1, static_cast<std::int32_t>(std::floor((room + kGap) / (item + kGap))));
}

}  // namespace

std::optional<Paper> PaperNamed(std::string_view name) {
  if (name == "a4") return Paper::kA4;
  if (name == "letter") return Paper::kLetter;
  return std::nullopt;
}

double SheetLayout::CardLeft(std::int32_t slot) const {
  // Slots fill along the rows: with 2 columns, slot 3 is column 1 of row 1.
  return first_left + step_x * (slot % columns);
}

double SheetLayout::TitleTop(std::int32_t slot) const {
  const std::int32_t row = slot / columns;
  return first_top + step_y * row;
}

double SheetLayout::CardTop(std::int32_t slot) const { return TitleTop(slot) + title_height; }

SheetLayout LayOutSheet(Paper paper, std::int32_t size) {
  SheetLayout layout{};
  layout.page_width = paper == Paper::kLetter ? 215.9 : 210;
  layout.page_height = paper == Paper::kLetter ? 279.4 : 297;
  layout.cell = kCell;
  layout.card = (kCell + kLine) * size;
  layout.title_height = kTitleHeight;
  const double slot_height = layout.title_height + layout.card;
  layout.columns = HowManyFit(layout.page_width - 2 * kMargin, layout.card);
  layout.rows = HowManyFit(layout.page_height - 2 * kMargin, slot_height);
  layout.step_x = layout.card + kGap;
  layout.step_y = slot_height + kGap;
  const double grid_width = layout.step_x * layout.columns - kGap;
  const double grid_height = layout.step_y * layout.rows - kGap;
  layout.first_left = (layout.page_width - grid_width) / 2;
  layout.first_top = (layout.page_height - grid_height) / 2;
  return layout;
}

}  // namespace tallumo
