#pragma once

#include <QColor>
#include <QPainter>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <functional>
#include <optional>
#include <string_view>

namespace tallumo {

// A picture that keeps what is drawn on it, with a pen (one pixel wide), a
// brush and a font, as a draw grid's cells are drawn. Drawing may happen at
// any time, not only while the picture is being shown.
class DrawingSurface {
 public:
  // `changed` is told every area that a drawing outside a paint changed.
  explicit DrawingSurface(std::function<void(const QRect&)> changed);

  void SetPenColor(const QColor& color) { pen_color_ = color; }
  void SetBrushColor(const QColor& color) { brush_color_ = color; }
  // Fills `rect` with the brush.
  void FillRect(const QRect& rect);
  // The ellipse inside the box from (left, top) to (right, bottom), right
  // and bottom excluded: outlined with the pen, filled with the brush.
  void Ellipse(int left, int top, int right, int bottom);
  // A positive height is the font's cell height (ascent + descent) in
  // pixels; the face is the application's default.
  void SetFontHeight(int height);
  // `text` with its top-left corner at (x, y), in the font's colour, on a
  // background filled with the brush.
  void TextOut(int x, int y, std::string_view text);

  const QImage& Image() const { return image_; }
  const QFont& Font() const { return font_; }

  // For the widget that shows the picture: a new size gives a new picture,
  // cleared to `background`; true when the picture was made anew.
  bool Fit(const QSize& size, const QColor& background);
  // While set, every drawing is clipped to `region`, and nobody is told.
  void SetPaintClip(std::optional<QRegion> region) { paint_clip_ = std::move(region); }
  // The owner's own drawing, under the paint clip; pen, brush and font stay.
  void PaintDirectly(const std::function<void(QPainter&)>& paint);

 private:
  void Changed(const QRect& rect);
  void Prepare(QPainter& painter) const;

  std::function<void(const QRect&)> changed_;
  QImage image_;
  QColor pen_color_ = Qt::black;
  QColor brush_color_ = Qt::white;
  QColor font_color_ = Qt::black;
  QFont font_;
  int font_height_ = 0;  // the cell height font_ was chosen for
  std::optional<QRegion> paint_clip_;
};

}  // namespace tallumo
