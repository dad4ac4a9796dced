#include "platform/qt/drawing_surface.h"

#include <QFontMetrics>
#include <QPen>

#include "platform/qt/text_bytes.h"

namespace tallumo {
namespace {

// The default face at the largest pixel size whose cell height fits.
QFont FontOfCellHeight(int height) {
  QFont font;
  for (int pixels = height; pixels > 1; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() <= height) break;
  }
  return font;
}

}  // namespace

DrawingSurface::DrawingSurface(std::function<void(const QRect&)> changed)
    : changed_(std::move(changed)) {}

void DrawingSurface::Prepare(QPainter& painter) const {
  if (paint_clip_) painter.setClipRegion(*paint_clip_);
  painter.setPen(QPen(pen_color_, 1));
  painter.setBrush(brush_color_);
}

void DrawingSurface::FillRect(const QRect& rect) {
  if (image_.isNull()) return;
  QPainter painter(&image_);
  Prepare(painter);
  painter.fillRect(rect, brush_color_);
  Changed(rect);
}

void DrawingSurface::Ellipse(int left, int top, int right, int bottom) {
  if (image_.isNull() || right <= left || bottom <= top) return;
  QPainter painter(&image_);
  Prepare(painter);
  // A one-pixel outline on a w x h box covers w + 1 by h + 1 pixels.
  painter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
  Changed(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

void DrawingSurface::SetFontHeight(int height) {
  if (height <= 0 || height == font_height_) return;
  font_ = FontOfCellHeight(height);
  font_height_ = height;
}

void DrawingSurface::TextOut(int x, int y, std::string_view text) {
  if (image_.isNull() || text.empty()) return;
  QPainter painter(&image_);
  Prepare(painter);
  painter.setFont(font_);
  painter.setPen(font_color_);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(brush_color_);
  const QString shown = BytesToQString(text);
  const QFontMetrics metrics(font_);
  painter.drawText(QPoint(x, y + metrics.ascent()), shown);
  Changed(QRect(x, y, metrics.horizontalAdvance(shown) + 1, metrics.height() + 1));
}

bool DrawingSurface::Fit(const QSize& size, const QColor& background) {
  if (!image_.isNull() && image_.size() == size) return false;
  image_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(background);
  return true;
}

void DrawingSurface::PaintDirectly(const std::function<void(QPainter&)>& paint) {
  if (image_.isNull()) return;
  QPainter painter(&image_);
  if (paint_clip_) painter.setClipRegion(*paint_clip_);
  paint(painter);
}

void DrawingSurface::Changed(const QRect& rect) {
  if (!paint_clip_ && changed_) changed_(rect);
}

}  // namespace tallumo
