#pragma once

// Cards drawn with the card painter, to scale: a claimed card with its
// called numbers marked and its winning (or missing) cells outlined, and a
// stage's pattern as a small card.

#include <QWidget>

#include <optional>

#include "card/card.h"
#include "game/pattern.h"

namespace tallumo::caller {

class CardView : public QWidget {
 public:
  CardView(QWidget* parent, const QString& name);

  // `card` as drawn, marks included; `outlined` the cells to outline.
  void Show(const Card& card, const Mask& outlined);
  void Clear();
  // Where cell (col, row) is drawn, in widget pixels; empty without a card.
  QRectF CellRect(std::int32_t col, std::int32_t row) const;

  QSize sizeHint() const override { return {180, 180}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal CellSize() const;
  QPointF Origin() const;

  std::optional<Card> card_;
  Mask outlined_;
};

// The colour the outlines are drawn in: blue, which stands out on the
// card's red, white and black.
inline constexpr QColor kOutlineColour{0, 90, 255};

// The card with `covered` cells (column first, col * size + row) marked.
Card MarkedCard(const Card& card, const std::vector<bool>& covered);
// A size x size card whose `mask` cells are marked and the others blank.
Card PatternCard(std::int32_t size, const Mask& mask);

}  // namespace tallumo::caller
