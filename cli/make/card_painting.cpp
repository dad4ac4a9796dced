#include "cli/make/card_painting.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tallumo {

QFont CardNumberFace() {
  QFont face;
  face.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  return face;
}

QFont FontOfCellHeight(const QFont& face, qreal height, QPainter& painter) {
  QFont font = face;
  // Start from the size whose cell would be `height` if the face scaled
  // exactly, then step down while it is too high.
  font.setPixelSize(100);
  const qreal at_100 = QFontMetricsF(font, painter.device()).height();
  int pixels = std::max(1, static_cast<int>(std::floor(height * 100 / at_100)) + 1);
  for (; pixels > 1; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetricsF(font, painter.device()).height() <= height) break;
  }
  return font;
}

void PaintCardCell(QPainter& painter, const CardGeometry& geometry, const QRectF& cell,
                   const QColor& background, const QColor& disc, const QString& text,
                   const QFont& font) {
  painter.fillRect(cell, background);
  painter.setPen(Qt::NoPen);
  painter.setBrush(disc);
  painter.drawEllipse(geometry.DiscRect(cell));
  if (text.isEmpty()) return;
  const QString shown = text.size() == 1 ? QLatin1Char(' ') + text : text;
  painter.setFont(font);
  painter.setPen(kCardBlack);
  const QPointF corner = geometry.TextCorner(cell);
  painter.drawText(QPointF(corner.x(), corner.y() + QFontMetricsF(font, painter.device()).ascent()),
                   shown);
}

void PaintCard(QPainter& painter, const Card& card, const QPointF& origin,
               const CardGeometry& geometry, const QFont& font, const ShownText& shown_text) {
  painter.save();
  painter.translate(origin);
  painter.fillRect(QRectF(0, 0, geometry.Extent(card.CardCols()), geometry.Extent(card.CardRows())),
                   kCardLineGrey);
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      const std::string_view text = card.CardCells(col, row);
      const QRectF cell = geometry.CellRect(col, row);
      if (ClassifyCell(text) == CellKind::kNumber) {
        PaintCardCell(painter, geometry, cell, kCardRed, kCardWhite, shown_text(TrimText(text)),
                      font);
      } else {
        PaintCardCell(painter, geometry, cell, kCardRed, kCardBlack, {}, font);
      }
    }
  }
  painter.restore();
}

}  // namespace tallumo
