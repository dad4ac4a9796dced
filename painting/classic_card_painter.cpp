#include "painting/classic_card_painter.h"

#include <QFontMetricsF>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cstddef>

namespace tallumo {
namespace {

constexpr int kFacePixels = 100;        // ClassicFace's size
constexpr double kDabRadius = 0.41;     // of a cell: round the number, clear of the outline
constexpr double kOutlineInset = 0.05;  // of a cell, to the outline's middle
constexpr double kOutlineWidth = 0.06;  // of a cell

QRectF RectOf(const ClassicBox& box) { return {box.left, box.top, box.width, box.height}; }

bool At(const std::vector<bool>& cells, const ClassicCardDrawing& drawing, std::int32_t col,
        std::int32_t row) {
  const auto cell = static_cast<std::size_t>(col) * static_cast<std::size_t>(drawing.size) +
                    static_cast<std::size_t>(row);
  return col >= 0 && row >= 0 && cell < cells.size() && cells[cell];
}

// The run's texts at their baselines, each face scaled from its 100 pixels
// to the run's size; white on the dabs of `dabbed`.
void PaintRun(QPainter& painter, const ClassicTextRun& run, const ClassicCardDrawing& drawing,
              const std::vector<bool>& dabbed) {
  painter.setFont(ClassicFace(run.font));
  const double scale = run.size / kFacePixels;
  for (const ClassicText& text : run.texts) {
    painter.setPen(At(dabbed, drawing, text.col, text.row) ? kClassicPaper : kClassicInk);
    painter.save();
    painter.translate(text.left, text.baseline);
    painter.scale(scale, scale);
    painter.drawText(QPointF(0, 0),
                     QString::fromUtf8(text.text.data(), static_cast<qsizetype>(text.text.size())));
    painter.restore();
  }
}

void PaintGrid(QPainter& painter, const ClassicCardDrawing& drawing) {
  // At least a device pixel, so that a small card keeps its lines.
  const double pixel = 1 / std::max(painter.transform().m11(), 1e-9);
  QPen pen(kClassicInk, std::max(drawing.line, pixel));
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const ClassicBox& grid = drawing.grid;
  painter.drawRect(RectOf(grid));
  for (std::int32_t i = 1; i < drawing.size; ++i) {
    const double x = grid.left + drawing.cell * i;
    const double y = grid.top + drawing.cell * i;
    painter.drawLine(QPointF(x, grid.top), QPointF(x, grid.top + grid.height));
    painter.drawLine(QPointF(grid.left, y), QPointF(grid.left + grid.width, y));
  }
}

void PaintDabs(QPainter& painter, const ClassicCardDrawing& drawing,
               const ClassicCardMarks& marks) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(kClassicInk);
  const double radius = drawing.cell * kDabRadius;
  for (const ClassicText& number : drawing.numbers.texts) {
    if (!At(marks.dabbed, drawing, number.col, number.row)) continue;
    painter.drawEllipse(RectOf(drawing.Cell(number.col, number.row)).center(), radius, radius);
  }
}

void PaintOutlines(QPainter& painter, const ClassicCardDrawing& drawing,
                   const ClassicCardMarks& marks) {
  QPen pen(marks.outline, drawing.cell * kOutlineWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const double inset = drawing.cell * kOutlineInset;
  for (std::int32_t col = 0; col < drawing.size; ++col) {
    for (std::int32_t row = 0; row < drawing.size; ++row) {
      if (!At(marks.outlined, drawing, col, row)) continue;
      painter.drawRect(RectOf(drawing.Cell(col, row)).adjusted(inset, inset, -inset, -inset));
    }
  }
}

}  // namespace

QFont ClassicFace(ClassicFont font) {
  QFont face;
  // A face of Helvetica's metrics where one is installed, else the
  // system's sans serif.
  face.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Helvetica"), QStringLiteral("Arial")});
  face.setStyleHint(QFont::SansSerif);
  face.setHintingPreference(QFont::PreferNoHinting);
  face.setPixelSize(kFacePixels);
  face.setBold(font == ClassicFont::kBold);
  return face;
}

ClassicFontMetrics ClassicFaceMetrics() {
  const QFontMetricsF bold(ClassicFace(ClassicFont::kBold));
  return {[bold, regular = QFontMetricsF(ClassicFace(ClassicFont::kRegular))](
              ClassicFont font, std::string_view text) {
            const QString shown =
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            const QFontMetricsF& metrics = font == ClassicFont::kBold ? bold : regular;
            return metrics.horizontalAdvance(shown) / kFacePixels;
          },
          -bold.tightBoundingRect(QStringLiteral("0123456789")).top() / kFacePixels,
          bold.capHeight() / kFacePixels};
}

void PaintClassicCard(QPainter& painter, const ClassicCardDrawing& drawing,
                      const ClassicCardMarks& marks) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const ClassicBox& card = drawing.card;
  painter.fillRect(
      QRectF(card.left - kClassicPaperMargin, card.top - kClassicPaperMargin,
             card.width + 2 * kClassicPaperMargin, card.height + 2 * kClassicPaperMargin),
      kClassicPaper);
  for (std::size_t col = 0; col < drawing.bands.size(); ++col) {
    const ClassicColour& colour = kClassicBandColours[col % kClassicBandColours.size()];
    painter.fillRect(RectOf(drawing.bands[col]), QColor::fromRgbF(static_cast<float>(colour.red),
                                                                  static_cast<float>(colour.green),
                                                                  static_cast<float>(colour.blue)));
  }
  PaintGrid(painter, drawing);
  PaintDabs(painter, drawing, marks);
  PaintRun(painter, drawing.numbers, drawing, marks.dabbed);
  // FREE is covered from the start, and printed so: no player dabs it.
  for (const ClassicTextRun* run :
       {&drawing.letters, &drawing.frees, &drawing.serial, &drawing.code}) {
    PaintRun(painter, *run, drawing, {});
  }
  PaintOutlines(painter, drawing, marks);
  painter.restore();
}

}  // namespace tallumo
