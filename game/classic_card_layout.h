#pragma once

// The classic printed card, black on white, laid out once for every back
// end that draws it: tallumo-make's PDF sheet and tallumo-caller's claimed
// card. A thin black grid of square cells, the numbers large, bold and
// centred, FREE in the free cell; over the columns B I N G O (5 x 5 cards)
// or a thin band of its own colour over each (4 x 4 cards); under the grid
// the card's serial and its claim code, and a QR code holding the serial
// alone, which a scanner types into the caller's claim field. The set's seed
// is never printed: it would give away every card's claim code.
//
// Units are the sheet's millimetres, y going down, from wherever the back
// end puts the card's top-left corner. A text is placed by the left end of
// its baseline, measured with the back end's own font metrics, so that each
// back end centres it in the face it draws with. Plain arithmetic: no
// drawing, no fonts.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"

namespace tallumo {

enum class ClassicFont { kBold, kRegular };

// What the back end's faces measure, at size 1.
struct ClassicFontMetrics {
  std::function<double(ClassicFont font, std::string_view text)> width;
  double digit_height;  // how high a digit stands above its baseline, bold
  double cap_height;    // how high a capital stands, bold
};

// What a sheet chooses for each of its cards.
struct ClassicCardShape {
  std::int32_t size = 5;   // columns and rows
  double cell = 0;         // a cell's side
  double number_size = 0;  // the numbers' font size
  double line = 0;         // the grid's line width
};

// What stands over the columns: B I N G O over 5 columns, a band of colour
// over each of 4, nothing over other sizes, which no sheet prints.
enum class ClassicHeading { kLetters, kBands, kNone };
ClassicHeading ClassicHeadingOf(std::int32_t size);
// The header's height, in cells.
double ClassicHeaderCells(std::int32_t size);

// The footer's height under the grid, whatever the cell: the serial, the
// claim code and the QR code keep their place.
inline constexpr double kClassicFooter = 14;
// The numbers' usual font size, in cells.
inline constexpr double kClassicNumberSize = 0.5;
// A QR code's module, and how far the code keeps from the grid above it:
// the 4 modules of clear space that a scanner needs to find the code.
inline constexpr double kQrModule = 0.55;
inline constexpr double kQrGap = 4 * kQrModule;
// Serials of up to 34 digits fit a version-1 code, 21 modules a side.
inline constexpr double kQrSide = 21 * kQrModule;

// The bands' colours, red, yellow, green and blue, one column after
// another: light enough to spare the ink, and still grey enough to see on
// a black-and-white print. Red, green and blue from 0 to 1.
struct ClassicColour {
  double red, green, blue;
};
inline constexpr std::array<ClassicColour, 4> kClassicBandColours{
    {{0.93, 0.35, 0.35}, {0.95, 0.75, 0.1}, {0.3, 0.7, 0.4}, {0.4, 0.55, 0.95}}};

// What goes under a card: its serial ("0017") and its claim code
// ("K7Q2PX"), none when empty.
struct ClassicCardLabel {
  std::string_view serial;
  std::string_view code;
};

struct ClassicBox {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// A text and the left end of its baseline; col and row its cell or its
// column's heading (row -1), both -1 for the footer's.
struct ClassicText {
  double left = 0;
  double baseline = 0;
  std::string text;
  std::int32_t col = -1;
  std::int32_t row = -1;
};

// Texts in one font and size.
struct ClassicTextRun {
  ClassicFont font = ClassicFont::kBold;
  double size = 0;
  std::vector<ClassicText> texts;
};

// A card laid out, its parts in the order they are drawn.
struct ClassicCardDrawing {
  ClassicHeading heading = ClassicHeading::kNone;
  ClassicBox card;                // header, cells and footer
  std::vector<ClassicBox> bands;  // over each column, kClassicBandColours in turn
  ClassicBox grid;                // the cells' outer edge
  std::int32_t size = 0;          // cells a side
  double cell = 0;                // a cell's side
  double line = 0;                // the grid's line width
  ClassicTextRun letters;         // B I N G O, with kLetters
  ClassicTextRun numbers;         // in their cells, column by column
  ClassicTextRun frees;           // FREE, smaller to fit its cell
  ClassicTextRun serial;
  ClassicTextRun code;  // "code K7Q2PX"; empty without a claim code
  ClassicBox qr_code;   // kQrModule modules from its top-left corner

  // Cell (col, row) of the grid.
  ClassicBox Cell(std::int32_t col, std::int32_t row) const;
};

double ClassicCardWidth(const ClassicCardShape& shape);
// Header, cells and footer.
double ClassicCardHeight(const ClassicCardShape& shape);

// `card`, whose size is shape.size, with its top-left corner at (left, top).
ClassicCardDrawing LayOutClassicCard(const ClassicCardShape& shape, double left, double top,
                                     const Card& card, const ClassicCardLabel& label,
                                     const ClassicFontMetrics& metrics);

// The card as tallumo-make prints it by default, six 75-ball cards or
// twelve 80-ball ones to an A4 page, which the screen shows.
ClassicCardShape DefaultClassicCard(std::int32_t size);

}  // namespace tallumo
