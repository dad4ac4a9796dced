#pragma once

// The picture of what wins a stage: a few small cards, each one way to win
// lit, and the words that say it, "any row, column or diagonal". A pattern
// of one mask shows that mask. room/pages/common.js draws the same for the
// phones and the web board, by the same rules.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "game/pattern.h"

namespace tallumo::caller {

// At most this many small cards: more would be too small to read.
inline constexpr std::size_t kMostPictures = 4;

struct PatternShown {
  std::vector<Mask> pictures;
  std::string words;  // "any row, column or diagonal"; empty without masks
};

// What to show of `masks`, the ways to win on a size x size card: one row,
// one column and one diagonal when there are such lines among them, then
// the other masks spread evenly over their order, up to kMostPictures.
PatternShown ShowPattern(std::int32_t size, const std::vector<Mask>& masks);

class PatternPicture : public QWidget {
 public:
  PatternPicture(QWidget* parent, const QString& name);

  void Show(std::int32_t size, const std::vector<Mask>& masks);
  const PatternShown& Shown() const { return shown_; }
  // Where cell (col, row) of small card `picture` is drawn, in widget pixels.
  QRectF CellRect(std::size_t picture, std::int32_t col, std::int32_t row) const;
  // Where the words are drawn.
  QRectF WordsRect() const;

  QSize sizeHint() const override { return {240, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the small cards go: in rows of `columns`, each `side` square.
  struct Arrangement {
    int columns = 1;
    qreal side = 0;
    qreal gap = 0;
    qreal left = 0;
    qreal top = 0;
  };
  Arrangement Arranged() const;

  std::int32_t size_ = 0;
  std::vector<Mask> masks_;
  PatternShown shown_;
};

}  // namespace tallumo::caller
