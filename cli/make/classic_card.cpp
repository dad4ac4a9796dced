#include "cli/make/classic_card.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "cli/make/pdf_writer.h"

namespace tallumo {
namespace {

constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kCapHeight = 0.718;  // of the bold face's size
constexpr double kCutLineWidth = 0.2;

// Appends the numbers in `values`, each followed by a blank.
template <typename... Values>
void Numbers(std::string& out, Values... values) {
  ((AppendPdfNumber(out, values), out += ' '), ...);
}

PdfFont PdfFontOf(ClassicFont font) {
  return font == ClassicFont::kBold ? PdfFont::kBold : PdfFont::kRegular;
}

void SetFont(std::string& out, PdfFont font, double size) {
  out += '/';
  out += PdfFontName(font);
  out += ' ';
  Numbers(out, size);
  out += "Tf\n";
}

// Inside BT ... ET: the run's font, then each text at the left end of its
// baseline.
void AppendTextRun(std::string& out, const ClassicTextRun& run) {
  SetFont(out, PdfFontOf(run.font), run.size);
  for (const ClassicText& text : run.texts) {
    out += "1 0 0 -1 ";
    Numbers(out, text.left, text.baseline);
    out += "Tm ";
    AppendPdfString(out, text.text);
    out += " Tj\n";
  }
}

// A line from (x1, y1) to (x2, y2) on a line of its own, stroked with the
// path's others.
void AppendSegment(std::string& out, double x1, double y1, double x2, double y2) {
  Numbers(out, x1, y1);
  out += "m ";
  Numbers(out, x2, y2);
  out += "l\n";
}

void AppendGrid(std::string& out, const ClassicCardDrawing& drawing) {
  const double left = drawing.grid.left;
  const double top = drawing.grid.top;
  const double side = drawing.grid.width;
  Numbers(out, drawing.line);
  out += "w 0 G\n";
  Numbers(out, left, top, side, side);
  out += "re\n";
  for (std::int32_t i = 1; i < drawing.size; ++i) {
    const double x = left + drawing.cell * i;
    const double y = top + drawing.cell * i;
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

void AppendBands(std::string& out, const ClassicCardDrawing& drawing) {
  for (std::size_t col = 0; col < drawing.bands.size(); ++col) {
    const ClassicColour& colour = kClassicBandColours[col % kClassicBandColours.size()];
    Numbers(out, colour.red, colour.green, colour.blue);
    out += "rg ";
    const ClassicBox& band = drawing.bands[col];
    Numbers(out, band.left, band.top, band.width, band.height);
    out += "re f\n";
  }
  out += "0 g\n";
}

struct QrCodeFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

// A serial's code is 21 modules a side; a link's needs more, and they
// shrink so that the code keeps its place under the grid. In hundredths, as
// the sheet writes its numbers, rounded down so that the code never grows.
double ModuleOf(int width) {
  return std::min(kQrModule, std::floor(kQrSide * 100 / width + 1e-9) / 100);
}

// The code of `text`, its dark modules filled a row's run at a time, with
// its top-left corner at `left`, `top`.
void AppendQrCode(std::string& out, double left, double top, std::string_view text) {
  const std::string data(text);
  const std::unique_ptr<QRcode, QrCodeFree> code(
      QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) throw std::bad_alloc();
  const double module = ModuleOf(code->width);
  out += "q ";
  Numbers(out, module, 0, 0, module, left, top);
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
                       const Card& card, const ClassicCardLabel& label, std::string_view code) {
  static const ClassicFontMetrics metrics{
      [](ClassicFont font, std::string_view text) { return PdfTextWidth(PdfFontOf(font), text); },
      kPdfDigitHeight, kCapHeight};
  const ClassicCardDrawing drawing = LayOutClassicCard(layout.CardShape(), layout.CardLeft(slot),
                                                       layout.CardTop(slot), card, label, metrics);
  if (drawing.heading == ClassicHeading::kBands) AppendBands(out, drawing);
  AppendGrid(out, drawing);
  out += "BT\n";
  if (drawing.heading == ClassicHeading::kLetters) AppendTextRun(out, drawing.letters);
  AppendTextRun(out, drawing.numbers);
  AppendTextRun(out, drawing.frees);
  AppendTextRun(out, drawing.serial);
  if (!drawing.code.texts.empty()) AppendTextRun(out, drawing.code);
  out += "ET\n";
  AppendQrCode(out, drawing.qr_code.left, drawing.qr_code.top, code);
}

}  // namespace tallumo
