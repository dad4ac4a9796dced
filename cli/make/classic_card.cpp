#include "cli/make/classic_card.h"

#include <qrencode.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>

#include "cli/make/pdf_writer.h"

namespace tallumo {
namespace {

constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kCapHeight = 0.718;  // of the bold face's size
constexpr double kCutLineWidth = 0.2;
constexpr double kSerialSize = 4;  // the footer's font sizes, mm
constexpr double kSeedSize = 2.5;
constexpr double kSerialBaseline = 6;  // below the grid
constexpr double kSeedBaseline = 10.5;
constexpr std::string_view kLetters = "BINGO";
// The 80-ball columns' bands: red, yellow, green and blue, light enough to
// spare the ink, and still grey enough to see on a black-and-white print.
constexpr std::array<std::string_view, 4> kBandColours{"0.93 0.35 0.35", "0.95 0.75 0.1",
                                                       "0.3 0.7 0.4", "0.4 0.55 0.95"};

// Appends the numbers in `values`, each followed by a blank.
template <typename... Values>
void Numbers(std::string& out, Values... values) {
  ((AppendPdfNumber(out, values), out += ' '), ...);
}

// Text centred at `centre_x` on the baseline `baseline`, inside BT ... ET.
void CentredText(std::string& out, PdfFont font, double size, double centre_x, double baseline,
                 std::string_view text) {
  out += "1 0 0 -1 ";
  Numbers(out, centre_x - PdfTextWidth(font, text) * size / 2, baseline);
  out += "Tm ";
  AppendPdfString(out, text);
  out += " Tj\n";
}

void Text(std::string& out, double left, double baseline, std::string_view text) {
  out += "1 0 0 -1 ";
  Numbers(out, left, baseline);
  out += "Tm ";
  AppendPdfString(out, text);
  out += " Tj\n";
}

void SetFont(std::string& out, PdfFont font, double size) {
  out += '/';
  out += PdfFontName(font);
  out += ' ';
  Numbers(out, size);
  out += "Tf\n";
}

// A line from (x1, y1) to (x2, y2) on a line of its own, stroked with the
// path's others.
void AppendSegment(std::string& out, double x1, double y1, double x2, double y2) {
  Numbers(out, x1, y1);
  out += "m ";
  Numbers(out, x2, y2);
  out += "l\n";
}

void AppendGrid(std::string& out, const ClassicLayout& layout, double left, double top) {
  const double side = layout.cell * layout.size;
  Numbers(out, layout.line);
  out += "w 0 G\n";
  Numbers(out, left, top, side, side);
  out += "re\n";
  for (std::int32_t i = 1; i < layout.size; ++i) {
    const double x = left + layout.cell * i;
    const double y = top + layout.cell * i;
    Numbers(out, x, top);
    out += "m ";
    Numbers(out, x, top + side);
    out += "l ";
    Numbers(out, left, y);
    out += "m ";
    Numbers(out, left + side, y);
    out += "l\n";
  }
  out += "S\n";
}

void AppendBands(std::string& out, const ClassicLayout& layout, double left, double top) {
  const double inset = layout.cell * 0.06;
  const double height = layout.header * 0.7;
  for (std::int32_t col = 0; col < layout.size; ++col) {
    out += kBandColours[static_cast<std::size_t>(col) % kBandColours.size()];
    out += " rg ";
    Numbers(out, left + layout.cell * col + inset, top, layout.cell - 2 * inset, height);
    out += "re f\n";
  }
  out += "0 g\n";
}

// Inside BT ... ET.
void AppendLetters(std::string& out, const ClassicLayout& layout, double left, double top) {
  const double size = layout.cell * 0.5;
  const double baseline = top + (layout.header + kCapHeight * size) / 2;
  SetFont(out, PdfFont::kBold, size);
  for (std::int32_t col = 0; col < layout.size; ++col) {
    CentredText(out, PdfFont::kBold, size, left + layout.cell * (col + 0.5), baseline,
                kLetters.substr(static_cast<std::size_t>(col), 1));
  }
}

// Inside BT ... ET: each number centred in its cell, FREE smaller to fit.
void AppendNumbers(std::string& out, const ClassicLayout& layout, double left, double top,
                   const Card& card) {
  const double free_size =
      std::min(layout.number_size, layout.cell * 0.78 / PdfTextWidth(PdfFont::kBold, kFreeText));
  SetFont(out, PdfFont::kBold, layout.number_size);
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    const double centre_x = left + layout.cell * (col + 0.5);
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      const std::string_view text = card.CardCells(col, row);
      if (ClassifyCell(text) != CellKind::kNumber) continue;
      const double baseline =
          top + layout.cell * (row + 0.5) + kPdfDigitHeight * layout.number_size / 2;
      CentredText(out, PdfFont::kBold, layout.number_size, centre_x, baseline, TrimText(text));
    }
  }
  SetFont(out, PdfFont::kBold, free_size);
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      if (ClassifyCell(card.CardCells(col, row)) != CellKind::kFree) continue;
      CentredText(out, PdfFont::kBold, free_size, left + layout.cell * (col + 0.5),
                  top + layout.cell * (row + 0.5) + kCapHeight * free_size / 2, kFreeText);
    }
  }
}

struct QrCodeFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

// The code of `text`, its dark modules filled a row's run at a time, with
// its top-left corner at `left`, `top`.
void AppendQrCode(std::string& out, double left, double top, std::string_view text) {
  const std::string data(text);
  const std::unique_ptr<QRcode, QrCodeFree> code(
      QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) throw std::bad_alloc();
  out += "q ";
  Numbers(out, kQrModule, 0, 0, kQrModule, left, top);
  out += "cm\n";
  const int width = code->width;
  for (int y = 0; y < width; ++y) {
    const unsigned char* row = code->data + static_cast<std::ptrdiff_t>(y) * width;
    for (int x = 0; x < width;) {
      if ((row[x] & 1) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && (row[x] & 1) != 0) ++x;
      Numbers(out, start, y, x - start, 1);
      out += "re\n";
    }
  }
  out += "f Q\n";
}

// Serials of up to 34 digits fit a version-1 code, 21 modules a side.
double QrSide() { return 21 * kQrModule; }

}  // namespace

void AppendPageTransform(std::string& out, double height) {
  char transform[96];
  std::snprintf(transform, sizeof transform, "%.6f 0 0 %.6f 0 %.4f cm\n", kPointsPerMm,
                -kPointsPerMm, height * kPointsPerMm);
  out += transform;
}

void AppendCutLines(std::string& out, const ClassicLayout& layout) {
  if (layout.CardsPerPage() == 1) return;
  Numbers(out, kCutLineWidth);
  out += "w 0.75 G\n";
  const double top = layout.first_top - layout.gap / 2;
  const double bottom = layout.first_top + layout.step_y * layout.rows - layout.gap / 2;
  const double left = layout.first_left - layout.gap / 2;
  const double right = layout.first_left + layout.step_x * layout.columns - layout.gap / 2;
  for (std::int32_t col = 1; col < layout.columns; ++col) {
    const double x = layout.first_left + layout.step_x * col - layout.gap / 2;
    AppendSegment(out, x, top, x, bottom);
  }
  for (std::int32_t row = 1; row < layout.rows; ++row) {
    const double y = layout.first_top + layout.step_y * row - layout.gap / 2;
    AppendSegment(out, left, y, right, y);
  }
  out += "S\n";
}

void AppendClassicCard(std::string& out, const ClassicLayout& layout, std::int32_t slot,
                       const Card& card, const CardLabel& label) {
  const double left = layout.CardLeft(slot);
  const double top = layout.CardTop(slot);
  const double grid_top = layout.GridTop(slot);
  const double grid_bottom = grid_top + layout.cell * layout.size;
  if (layout.size != 5) AppendBands(out, layout, left, top);
  AppendGrid(out, layout, left, grid_top);
  out += "BT\n";
  if (layout.size == 5) AppendLetters(out, layout, left, top);
  AppendNumbers(out, layout, left, grid_top, card);
  SetFont(out, PdfFont::kBold, kSerialSize);
  Text(out, left, grid_bottom + kSerialBaseline, label.serial);
  // The seed in small print, smaller still where the code leaves less room.
  const std::string seed = "seed " + std::string(label.seed);
  const double room = layout.card_width - QrSide() - 4 * kQrModule;
  const double seed_size = std::min(kSeedSize, room / PdfTextWidth(PdfFont::kRegular, seed));
  SetFont(out, PdfFont::kRegular, seed_size);
  Text(out, left, grid_bottom + kSeedBaseline, seed);
  out += "ET\n";
  AppendQrCode(out, left + layout.card_width - QrSide(), grid_bottom + kQrGap, label.serial);
}

}  // namespace tallumo
