#include "game/classic_card_layout.h"

#include <algorithm>

namespace tallumo {
namespace {

constexpr std::string_view kLetters = "BINGO";
constexpr double kLetterSize = 0.5;  // of a cell
constexpr double kFreeFill = 0.78;   // of a cell's width, FREE at most
constexpr double kBandInset = 0.06;  // of a cell, either side
constexpr double kBandHeight = 0.7;  // of the header
constexpr double kSerialSize = 4;    // the footer's font sizes
// The claim code is typed off the card: as large as the serial, larger with
// large numbers, up to what the footer holds under the serial.
constexpr double kCodeSize = 4;
constexpr double kLargestCodeSize = 6;
constexpr double kCodeToNumbers = 0.3;
constexpr double kSerialBaseline = 6;  // below the grid
constexpr double kCodeBaseline = 12.5;
// The default sheets' cells: six 75-ball cards to an A4 page, three rows
// of two, and twelve 80-ball ones, four rows of three.
constexpr double kDefaultCell75 = (((297.0 - 20) - 2 * 8) / 3 - kClassicFooter) / 5.6;
constexpr double kDefaultCell80 = (((297.0 - 20) - 3 * 8) / 4 - kClassicFooter) / 4.25;

// `text` in `run` centred at `centre_x` on the baseline `baseline`.
void AddCentred(ClassicTextRun& run, const ClassicFontMetrics& metrics, double centre_x,
                double baseline, std::string_view text, std::int32_t col, std::int32_t row) {
  run.texts.push_back({centre_x - metrics.width(run.font, text) * run.size / 2, baseline,
                       std::string(text), col, row});
}

std::vector<ClassicBox> Bands(const ClassicCardShape& shape, double left, double top,
                              double header) {
  const double inset = shape.cell * kBandInset;
  const double height = header * kBandHeight;
  std::vector<ClassicBox> bands;
  bands.reserve(static_cast<std::size_t>(shape.size));
  for (std::int32_t col = 0; col < shape.size; ++col) {
    bands.push_back({left + shape.cell * col + inset, top, shape.cell - 2 * inset, height});
  }
  return bands;
}

ClassicTextRun Letters(const ClassicCardShape& shape, double left, double top, double header,
                       const ClassicFontMetrics& metrics) {
  ClassicTextRun run{ClassicFont::kBold, shape.cell * kLetterSize, {}};
  const double baseline = top + (header + metrics.cap_height * run.size) / 2;
  for (std::int32_t col = 0; col < shape.size && col < std::ssize(kLetters); ++col) {
    AddCentred(run, metrics, left + shape.cell * (col + 0.5), baseline,
               kLetters.substr(static_cast<std::size_t>(col), 1), col, -1);
  }
  return run;
}

ClassicTextRun Numbers(const ClassicCardShape& shape, double left, double top, const Card& card,
                       const ClassicFontMetrics& metrics) {
  ClassicTextRun run{ClassicFont::kBold, shape.number_size, {}};
  run.texts.reserve(static_cast<std::size_t>(card.CardCols()) *
                    static_cast<std::size_t>(card.CardRows()));
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    const double centre_x = left + shape.cell * (col + 0.5);
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      const std::string_view text = card.CardCells(col, row);
      if (IsCoveredCell(text)) continue;
      const double baseline =
          top + shape.cell * (row + 0.5) + metrics.digit_height * shape.number_size / 2;
      AddCentred(run, metrics, centre_x, baseline, TrimText(text), col, row);
    }
  }
  return run;
}

ClassicTextRun Frees(const ClassicCardShape& shape, double left, double top, const Card& card,
                     const ClassicFontMetrics& metrics) {
  const double fitting = shape.cell * kFreeFill / metrics.width(ClassicFont::kBold, kFreeText);
  ClassicTextRun run{ClassicFont::kBold, std::min(shape.number_size, fitting), {}};
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      if (ClassifyCell(card.CardCells(col, row)) != CellKind::kFree) continue;
      AddCentred(run, metrics, left + shape.cell * (col + 0.5),
                 top + shape.cell * (row + 0.5) + metrics.cap_height * run.size / 2, kFreeText, col,
                 row);
    }
  }
  return run;
}

}  // namespace

ClassicHeading ClassicHeadingOf(std::int32_t size) {
  if (size == 5) return ClassicHeading::kLetters;
  if (size == 4) return ClassicHeading::kBands;
  return ClassicHeading::kNone;
}

double ClassicHeaderCells(std::int32_t size) {
  switch (ClassicHeadingOf(size)) {
    case ClassicHeading::kLetters:
      return 0.6;
    case ClassicHeading::kBands:
      return 0.25;
    case ClassicHeading::kNone:
      break;
  }
  return 0;
}

double ClassicCardWidth(const ClassicCardShape& shape) { return shape.cell * shape.size; }

double ClassicCardHeight(const ClassicCardShape& shape) {
  return shape.cell * ClassicHeaderCells(shape.size) + shape.cell * shape.size + kClassicFooter;
}

ClassicBox ClassicCardDrawing::Cell(std::int32_t col, std::int32_t row) const {
  return {grid.left + cell * col, grid.top + cell * row, cell, cell};
}

ClassicCardDrawing LayOutClassicCard(const ClassicCardShape& shape, double left, double top,
                                     const Card& card, const ClassicCardLabel& label,
                                     const ClassicFontMetrics& metrics) {
  ClassicCardDrawing drawing;
  const double header = shape.cell * ClassicHeaderCells(shape.size);
  const double width = ClassicCardWidth(shape);
  const double grid_top = top + header;
  const double grid_bottom = grid_top + shape.cell * shape.size;
  drawing.heading = ClassicHeadingOf(shape.size);
  drawing.card = {left, top, width, ClassicCardHeight(shape)};
  if (drawing.heading == ClassicHeading::kBands) drawing.bands = Bands(shape, left, top, header);
  drawing.grid = {left, grid_top, width, shape.cell * shape.size};
  drawing.size = shape.size;
  drawing.cell = shape.cell;
  drawing.line = shape.line;
  if (drawing.heading == ClassicHeading::kLetters) {
    drawing.letters = Letters(shape, left, top, header, metrics);
  }
  drawing.numbers = Numbers(shape, left, grid_top, card, metrics);
  drawing.frees = Frees(shape, left, grid_top, card, metrics);
  drawing.serial = {ClassicFont::kBold,
                    kSerialSize,
                    {{left, grid_bottom + kSerialBaseline, std::string(label.serial)}}};
  drawing.code = {ClassicFont::kBold, kCodeSize, {}};
  if (!label.code.empty()) {
    // Smaller only where the QR code leaves less room.
    const std::string code = "code " + std::string(label.code);
    const double room = width - kQrSide - 4 * kQrModule;
    const double size = std::clamp(shape.number_size * kCodeToNumbers, kCodeSize, kLargestCodeSize);
    drawing.code.size = std::min(size, room / metrics.width(ClassicFont::kBold, code));
    drawing.code.texts.push_back({left, grid_bottom + kCodeBaseline, code});
  }
  drawing.qr_code = {left + width - kQrSide, grid_bottom + kQrGap, kQrSide, kQrSide};
  return drawing;
}

ClassicCardShape DefaultClassicCard(std::int32_t size) {
  const double cell = size == 4 ? kDefaultCell80 : kDefaultCell75;
  return {size, cell, cell * kClassicNumberSize, 0.25};
}

}  // namespace tallumo
