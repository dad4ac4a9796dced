#include "platform/qt/tool_bar.h"

#include <qdrawutil.h>
#include <QPainter>

namespace tallumo {

ToolBar::ToolBar(QWidget* parent) : QWidget(parent) {}

void ToolBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  // An etched line is two pixels high and drawn around its y.
  const int right = width() - 1;
  qDrawShadeLine(&painter, 0, 1, right, 1, palette(), /*sunken=*/true, 1, 0);
  qDrawShadeLine(&painter, 0, height() - 1, right, height() - 1, palette(), true, 1, 0);
}

}  // namespace tallumo
