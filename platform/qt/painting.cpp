#include "platform/qt/painting.h"

#include <QFontMetrics>

namespace tallumo {

QRect EllipseBox(int left, int top, int right, int bottom) {
  // A one-pixel outline on a w x h box covers w + 1 by h + 1 pixels.
  return QRect(left, top, right - left - 1, bottom - top - 1);
}

QFont DefaultFontOfCellHeight(int height) {
  QFont font;
  for (int pixels = height; pixels > 1; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() <= height) break;
  }
  return font;
}

void DrawTextAt(QPainter& painter, const QPoint& top_left, const QString& text) {
  if (text.isEmpty()) return;
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(painter.brush().color());
  painter.drawText(top_left + QPoint(0, painter.fontMetrics().ascent()), text);
}

}  // namespace tallumo
