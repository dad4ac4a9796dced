#pragma once

// Cards drawn to scale: a stage's pattern as a small card of the card
// painter's, and a claimed card as the player holds it, the classic
// printed card with its called numbers dabbed and its winning (or missing)
// cells outlined.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "card/card.h"
#include "game/card_register.h"
#include "game/classic_card_layout.h"
#include "game/pattern.h"

namespace tallumo::caller {

class CardView : public QWidget {
 public:
  CardView(QWidget* parent, const QString& name);

  // `card` as the card painter draws it, marks included.
  void Show(const Card& card);
  // The claimed card as tallumo-make prints it, black on white: the
  // numbers called dabbed, and the cells that won outlined, or, when it has
  // not won, the cells its nearest mask still misses.
  void ShowClaim(const Claim& claim);
  void Clear();
  // Where cell (col, row) is drawn, in widget pixels; empty without a card.
  QRectF CellRect(std::int32_t col, std::int32_t row) const;
  // Where the heading over column `col` of a claimed card is drawn (its
  // letter, or its band); empty without one.
  QRectF HeadingRect(std::int32_t col) const;

  QSize sizeHint() const override { return {180, 180}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A claimed card as shown, and what it was laid out from.
  struct Claimed {
    Card card;
    std::string serial;
    std::vector<bool> dabbed;
    std::vector<bool> outlined;
    ClassicCardDrawing drawing;
  };

  qreal CellSize() const;
  QPointF Origin() const;
  // From the claimed card's units to the widget's pixels.
  qreal ClaimScale() const;
  QPointF ClaimOrigin() const;
  QRectF ClaimRect(const ClassicBox& box) const;
  void PaintClaim(QPainter& painter) const;

  std::optional<Card> card_;
  std::optional<Claimed> claimed_;
};

// The colour a claimed card's outlines are drawn in: blue, which stands out
// on its black and white.
inline constexpr QColor kOutlineColour{0, 90, 255};

}  // namespace tallumo::caller
