#pragma once

// "Claims": every claim of the game, newest first, as a Qt model over the
// game's own list, which grows at the back. A claim puts one row at the
// top; the rows already there cost nothing, so a flood of claims from the
// hall's phones slows no answer as the list grows. Each row's wrapped
// height is measured once, when it is first laid out.

#include <QAbstractListModel>
#include <QFont>
#include <QListView>
#include <QSize>
#include <QStyledItemDelegate>

#include <functional>
#include <map>
#include <vector>

#include "caller/core/hall.h"

namespace tallumo::caller {

// A row of "Claims": "0017: bingo at ball 23 (B 7) — from a phone".
QString ClaimRowText(const MadeClaim& made);

class ClaimListModel : public QAbstractListModel {
 public:
  // `claims`: the game's claims now, oldest first.
  ClaimListModel(QObject* parent, std::function<const std::vector<MadeClaim>&()> claims);

  // The game's claims grew at the back: as many new rows at the top.
  void Appended();
  // The game's claims changed anywhere (another game).
  void Reset();
  // The claim shown in `row`; none outside the list.
  const MadeClaim* ClaimAt(int row) const;
  // Where the claim of `row` is in the game's list, oldest first.
  std::size_t PlaceOf(int row) const { return static_cast<std::size_t>(rows_ - 1 - row); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::function<const std::vector<MadeClaim>&()> claims_;
  int rows_ = 0;  // as last told to the view
};

// Draws a row as the standard delegate does, keeping each row's size by
// its claim's place and the width and font it was measured at: laying the
// list out again after a claim measures the text of no row but the new one.
class ClaimRowDelegate : public QStyledItemDelegate {
 public:
  explicit ClaimRowDelegate(ClaimListModel* model);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  // A window resized through many widths starts again past this many.
  static constexpr std::size_t kMostWidths = 4;
  const ClaimListModel* model_;
  // By width, then by place; invalid: not measured yet.
  mutable std::map<int, std::vector<QSize>> sizes_;
  mutable QFont font_;  // what sizes_ were measured in
};

// The list named "Claims" for screen readers, each row read whole: a long
// verdict wraps, never cut off at the edge.
QListView* MakeClaimList(QWidget* parent, ClaimListModel* model);

}  // namespace tallumo::caller
