#include "caller/window/pattern_picture.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "platform/qt/text_bytes.h"

namespace tallumo::caller {
namespace {

enum class LineKind { kRow, kColumn, kDiagonal, kNone };

// Whether `mask` is a whole row, column or diagonal of a size x size card.
LineKind KindOf(std::int32_t size, const Mask& mask) {
  if (size < 2 || mask.size() != static_cast<std::size_t>(size)) return LineKind::kNone;
  const auto all = [&](auto holds) { return std::ranges::all_of(mask, holds); };
  const Cell first = mask.front();
  if (all([&](const Cell& c) { return c.row == first.row; })) return LineKind::kRow;
  if (all([&](const Cell& c) { return c.col == first.col; })) return LineKind::kColumn;
  if (all([](const Cell& c) { return c.col == c.row; }) ||
      all([&](const Cell& c) { return c.col == size - 1 - c.row; })) {
    return LineKind::kDiagonal;
  }
  return LineKind::kNone;
}

// "row", "row or column", "row, column or diagonal".
std::string Listed(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

constexpr int kWordsFlags = Qt::AlignCenter | Qt::TextWordWrap;

}  // namespace

PatternShown ShowPattern(std::int32_t size, const std::vector<Mask>& masks) {
  PatternShown shown;
  if (masks.empty()) return shown;
  if (masks.size() == 1) {
    shown.pictures = masks;
    const std::size_t cells = masks.front().size();
    shown.words = cells == static_cast<std::size_t>(size) * static_cast<std::size_t>(size)
                      ? "every cell"
                      : "the " + std::to_string(cells) + " cells shown";
    return shown;
  }
  static constexpr std::pair<LineKind, const char*> kKinds[] = {
      {LineKind::kRow, "row"}, {LineKind::kColumn, "column"}, {LineKind::kDiagonal, "diagonal"}};
  std::vector<std::string> kinds;
  std::vector<const Mask*> others;
  for (const Mask& mask : masks) {
    if (KindOf(size, mask) == LineKind::kNone) others.push_back(&mask);
  }
  for (const auto& [kind, word] : kKinds) {
    const auto found = std::ranges::find_if(
        masks, [&, kind = kind](const Mask& mask) { return KindOf(size, mask) == kind; });
    if (found == masks.end()) continue;
    shown.pictures.push_back(*found);
    kinds.emplace_back(word);
  }
  const std::size_t room = kMostPictures - shown.pictures.size();
  const std::size_t taken = std::min(room, others.size());
  for (std::size_t i = 0; i < taken; ++i)
    shown.pictures.push_back(*others[i * others.size() / taken]);
  if (others.empty()) {
    shown.words = "any " + Listed(kinds);
  } else {
    shown.words = "any of " + std::to_string(masks.size()) + " ways";
    if (shown.pictures.size() < masks.size()) {
      shown.words += ", " + std::to_string(shown.pictures.size()) + " shown";
    }
  }
  return shown;
}

PatternPicture::PatternPicture(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  setAccessibleName(name);
}

void PatternPicture::Show(std::int32_t size, const std::vector<Mask>& masks) {
  // Each call shows the stage again: only a new stage costs a drawing.
  if (size == size_ && masks == masks_) return;
  size_ = size;
  masks_ = masks;
  shown_ = ShowPattern(size, masks);
  setAccessibleDescription(BytesToQString(shown_.words));
  update();
}

QRectF PatternPicture::WordsRect() const {
  const qreal words = std::max(12.0, height() * 0.24);
  return {0, height() - words, static_cast<qreal>(width()), words};
}

PatternPicture::Arrangement PatternPicture::Arranged() const {
  Arrangement best;
  const auto count = static_cast<int>(shown_.pictures.size());
  if (count == 0 || size_ <= 0) return best;
  best.gap = height() * 0.06;
  const qreal room = WordsRect().top() - best.gap;
  // In one row, or as many as make the cards largest: a tall place stacks them.
  for (int rows = 1; rows <= count; ++rows) {
    const int columns = (count + rows - 1) / rows;
    const qreal side = std::min((width() - best.gap * (columns - 1)) / columns,
                                (room - best.gap * (rows - 1)) / rows);
    if (side <= best.side) continue;
    best.side = side;
    best.columns = columns;
    best.left = (width() - (side * columns + best.gap * (columns - 1))) / 2;
    best.top = (room - (side * rows + best.gap * (rows - 1))) / 2;
  }
  return best;
}

QRectF PatternPicture::CellRect(std::size_t picture, std::int32_t col, std::int32_t row) const {
  const Arrangement at = Arranged();
  if (at.side <= 0 || picture >= shown_.pictures.size()) return {};
  const auto column = static_cast<int>(picture) % at.columns;
  const auto line = static_cast<int>(picture) / at.columns;
  const qreal pitch = at.side / size_;
  return {at.left + column * (at.side + at.gap) + col * pitch,
          at.top + line * (at.side + at.gap) + row * pitch, pitch, pitch};
}

void PatternPicture::paintEvent(QPaintEvent* /*event*/) {
  if (shown_.pictures.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colours = palette();
  const QColor lit = colours.color(QPalette::Highlight);
  const QColor line = colours.color(QPalette::Text);
  for (std::size_t picture = 0; picture < shown_.pictures.size(); ++picture) {
    const Mask& mask = shown_.pictures[picture];
    for (std::int32_t col = 0; col < size_; ++col) {
      for (std::int32_t row = 0; row < size_; ++row) {
        const QRectF cell = CellRect(picture, col, row);
        const qreal inset = cell.width() * 0.1;
        const QRectF square = cell.adjusted(inset, inset, -inset, -inset);
        if (std::ranges::find(mask, Cell{col, row}) != mask.end()) {
          painter.fillRect(square, lit);
        } else {
          painter.setPen(QPen(line, std::max(1.0, cell.width() * 0.06)));
          painter.setBrush(Qt::NoBrush);
          painter.drawRect(square);
        }
      }
    }
  }
  QFont font = painter.font();
  const QRectF words = WordsRect();
  const QString text = BytesToQString(shown_.words);
  // As large as fits, on two lines where one is too narrow for it.
  int pixels = std::max(8, static_cast<int>(words.height() * 0.8));
  const auto fits = [&] {
    font.setPixelSize(pixels);
    const QRectF needed = QFontMetricsF(font).boundingRect(words, kWordsFlags, text);
    return needed.width() <= words.width() && needed.height() <= words.height();
  };
  while (pixels > 8 && !fits()) pixels = pixels * 19 / 20;
  painter.setFont(font);
  painter.setPen(line);
  painter.drawText(words, kWordsFlags, text);
}

}  // namespace tallumo::caller
