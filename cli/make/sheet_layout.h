#pragma once

// Where the cards go on a printed sheet, in millimetres from the page's
// top-left corner: as many cards as fit in a grid, with margins and gaps to
// cut along, the whole grid centred on the page.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tallumo {

enum class Paper { kA4, kLetter };

// "a4" or "letter".
std::optional<Paper> PaperNamed(std::string_view name);

struct SheetLayout {
  double page_width;
  double page_height;
  double cell;          // a cell's side: large enough to mark with a pen
  double card;          // the card's side, its lines included
  double title_height;  // the band above each card for its serial
  std::int32_t columns;
  std::int32_t rows;
  double first_left;  // the first card's left edge
  double first_top;   // the first card's title band's top edge
  double step_x;      // from one card to the next in a row
  double step_y;      // from one title band to the next in a column

  std::int32_t CardsPerPage() const { return columns * rows; }
  // The top-left corner of the card (below its title) in `slot`, counted
  // along the rows from 0.
  double CardLeft(std::int32_t slot) const;
  double CardTop(std::int32_t slot) const;
  double TitleTop(std::int32_t slot) const;
};

// The sheet for cards of `size` x `size` cells on `paper`.
SheetLayout LayOutSheet(Paper paper, std::int32_t size);

}  // namespace tallumo
