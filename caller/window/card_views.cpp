/*
 * CardView draws one card in one of two modes: a plain card scaled to fit the widget, or a claim
 * laid out as a classic paper card with dabbed and outlined cells. Show and ShowClaim each reset
 * the other mode's state, so at most one of card_ and claimed_ is set, and paintEvent, CellRect
 * and the geometry helpers branch on which one is. Both entry points skip the repaint when nothing
 * shown would change.
 */
#include "caller/window/card_views.h"

#include <QPainter>

#include <algorithm>

#include "painting/card_painting.h"
#include "painting/classic_card_painter.h"
#include "platform/qt/text_bytes.h"

namespace tallumo::caller {

CardView::CardView(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  setAccessibleName(name);
  setMinimumSize(120, 120);
}

void CardView::Show(const Card& card) {
  // Returns early only when this plain card is already the one showing, since ShowClaim resets
  // card_.
  if (!claimed_ && card_ == card) return;
  claimed_.reset();
  card_ = card;
  update();
}

void CardView::ShowClaim(const Claim& claim) {
  if (claim.entry == nullptr) {
    Clear();
    return;
  }
  const Card& card = claim.entry->card;
  const auto size = static_cast<std::size_t>(card.CardCols());
  std::vector<bool> dabbed;
  for (const CellMark& mark : claim.marks) dabbed.push_back(mark.covered);
  std::vector<bool> outlined(size * size, false);
  // A winning call outlines the winning cells, otherwise the missing ones.
  for (const Cell& cell : claim.win_call ? claim.winning_mask : claim.missing) {
    // Cells are indexed column by column, so on a 5-column card col 2, row 3 lands at 2 * 5 + 3 =
    // 13; cells outside the grid are dropped.
    const auto at = static_cast<std::size_t>(cell.col) * size + static_cast<std::size_t>(cell.row);
    if (at < outlined.size()) outlined[at] = true;
  }
  // The same card, serial, dabs and outlines would draw the same picture, so the layout and
  // repaint are skipped.
  if (claimed_ && claimed_->card == card && claimed_->serial == claim.entry->serial &&
      claimed_->dabbed == dabbed && claimed_->outlined == outlined) {
    return;
  }
  card_.reset();
  ClassicCardDrawing drawing = LayOutClassicCard(DefaultClassicCard(card.CardCols()), 0, 0, card,
                                                 {claim.entry->serial, {}}, ClassicFaceMetrics());
  claimed_ = Claimed{card, claim.entry->serial, std::move(dabbed), std::move(outlined),
                     std::move(drawing)};
  update();
}

void CardView::Clear() {
  if (!card_ && !claimed_) return;
  card_.reset();
  claimed_.reset();
  update();
}

qreal CardView::CellSize() const {
  if (!card_ || card_->CardCols() == 0) return 0;
  // Cell and line: a pitch of 34/32 of a cell.
  const qreal side = std::min(width(), height());
  // For example, a 340-pixel side on a 5-column card gives 340 / 5 * 32 / 34 = 64 pixels a cell.
  return side / card_->CardCols() * 32.0 / 34.0;
}

QPointF CardView::Origin() const {
  if (!card_) return {};
  const CardGeometry geometry(CellSize());
  const qreal extent = geometry.Extent(card_->CardCols());
  return {(width() - extent) / 2, (height() - extent) / 2};
}

qreal CardView::ClaimScale() const {
  if (!claimed_) return 0;
  const ClassicBox& card = claimed_->drawing.card;
  // Fits the card plus a paper margin on each side; the smaller ratio keeps the card's
  // proportions.
  return std::min(width() / (card.width + 2 * kClassicPaperMargin),
                  height() / (card.height + 2 * kClassicPaperMargin));
}

QPointF CardView::ClaimOrigin() const {
  if (!claimed_) return {};
  const ClassicBox& card = claimed_->drawing.card;
  const qreal scale = ClaimScale();
  // Centres the card itself; the margin only shrinks the scale.
  return {(width() - card.width * scale) / 2, (height() - card.height * scale) / 2};
}

QRectF CardView::ClaimRect(const ClassicBox& box) const {
  const qreal scale = ClaimScale();
  return QRectF(box.left * scale, box.top * scale, box.width * scale, box.height * scale)
      .translated(ClaimOrigin());
}

QRectF CardView::CellRect(std::int32_t col, std::int32_t row) const {
  if (claimed_) return ClaimRect(claimed_->drawing.Cell(col, row));
  if (!card_) return {};
  return CardGeometry(CellSize()).CellRect(col, row).translated(Origin());
}

QRectF CardView::HeadingRect(std::int32_t col) const {
  if (!claimed_ || claimed_->drawing.heading == ClassicHeading::kNone) return {};
  const ClassicCardDrawing& drawing = claimed_->drawing;
  const ClassicBox cell = drawing.Cell(col, 0);
  // The heading box spans that column from the card's top down to the grid's top.
  return ClaimRect({cell.left, drawing.card.top, cell.width, drawing.grid.top - drawing.card.top});
}

void CardView::PaintClaim(QPainter& painter) const {
  // Translating, then scaling, lets PaintClassicCard draw in the layout's own units.
  painter.translate(ClaimOrigin());
  const qreal scale = ClaimScale();
  painter.scale(scale, scale);
  PaintClassicCard(painter, claimed_->drawing,
                   {claimed_->dabbed, claimed_->outlined, kOutlineColour});
}

void CardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (claimed_) {
    PaintClaim(painter);
    return;
  }
  if (!card_ || card_->CardCols() == 0) return;
  const CardGeometry geometry(CellSize());
  const QFont font = FontOfCellHeight(CardNumberFace(), geometry.TextHeight(), painter);
  PaintCard(painter, kScaledCardFace, *card_, Origin(), geometry, font, CellTextToQString);
}

}  // namespace tallumo::caller
