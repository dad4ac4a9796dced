#include "platform/qt/tool_bar.h"

#include <QPainter>

namespace tallumo {
namespace {

constexpr QRgb kEdgeShadow = qRgb(160, 160, 160);
constexpr QRgb kEdgeLight = qRgb(255, 255, 255);

}  // namespace

ToolBar::ToolBar(QWidget* parent) : QWidget(parent) {}

void ToolBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const int right = width() - 1;
  const int bottom = height() - 1;
  painter.setPen(QColor(kEdgeShadow));
  painter.drawLine(0, 0, right, 0);
  painter.drawLine(0, bottom - 1, right, bottom - 1);
  painter.setPen(QColor(kEdgeLight));
  painter.drawLine(0, 1, right, 1);
  painter.drawLine(0, bottom, right, bottom);
}

}  // namespace tallumo
