#pragma once

// The card as the window draws it, at any scale, on any QPainter: red
// cells, a white disc with the number in each number cell, a black disc in
// each marked or free cell, light grey lines right of each column and below
// each row. Every size comes from one cell size in device units; 32 gives
// the window's own figures (2-unit lines, discs of radius 14, numbers 16
// high, 8 right of and below the cell's corner).

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

#include "card/card.h"

namespace tallumo {

inline constexpr QColor kCardRed{255, 0, 0};
inline constexpr QColor kCardWhite{255, 255, 255};
inline constexpr QColor kCardBlack{0, 0, 0};
inline constexpr QColor kCardLineGrey{192, 192, 192};

// A card's geometry for a cell `cell` units wide and high, relative to the
// card's top-left corner. The window's grid: cells of 32, lines of 2.
class CardGeometry {
 public:
  explicit CardGeometry(qreal cell) : cell_(cell) {}

  qreal Cell() const { return cell_; }
  qreal Line() const { return cell_ * 2 / 32; }
  qreal Pitch() const { return Cell() + Line(); }
  // A card of `cells` columns: each cell and the line after it.
  qreal Extent(std::int32_t cells) const { return Pitch() * cells; }

  QRectF CellRect(std::int32_t col, std::int32_t row) const {
    return {Pitch() * col, Pitch() * row, Cell(), Cell()};
  }
  // The disc: centred in the cell, 2/32 of a cell in from its sides.
  QRectF DiscRect(const QRectF& cell) const {
    const qreal inset = Line();
    return cell.adjusted(inset, inset, -inset, -inset);
  }
  // Where a number's top-left corner goes, and how high its font's cell is.
  QPointF TextCorner(const QRectF& cell) const {
    return cell.topLeft() + QPointF(Cell() / 4, Cell() / 4);
  }
  qreal TextHeight() const { return Cell() / 2; }

 private:
  qreal cell_;
};

// The face the window shows numbers in: its Japanese UI face, which Debian
// provides as IPA P Gothic, or else Noto Sans CJK JP.
QFont CardNumberFace();

// `face` at the largest pixel size whose cell height (ascent + descent) on
// `painter`'s device is at most `height` units.
QFont FontOfCellHeight(const QFont& face, qreal height, QPainter& painter);

// One cell: the cell filled with `background`, the disc with `disc`, and
// `text` (shown with a blank in front when one character long) in black on
// it, in `font` (already sized, see FontOfCellHeight).
void PaintCardCell(QPainter& painter, const CardGeometry& geometry, const QRectF& cell,
                   const QColor& background, const QColor& disc, const QString& text,
                   const QFont& font);

// Turns a cell's trimmed bytes into the text shown.
using ShownText = std::function<QString(std::string_view)>;

// The whole card with its top-left corner at `origin`: the lines, then each
// cell, columns outside and rows inside, by its kind. `font` is the face
// sized to geometry.TextHeight() with FontOfCellHeight.
void PaintCard(QPainter& painter, const Card& card, const QPointF& origin,
               const CardGeometry& geometry, const QFont& font, const ShownText& shown_text);

}  // namespace tallumo
