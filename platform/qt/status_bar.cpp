#include "platform/qt/status_bar.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "platform/qt/text_bytes.h"

namespace tallumo {
namespace {

constexpr int kTextIndent = 3;
// Every character drawn takes at least a pixel and at most this many bytes.
constexpr std::size_t kMaxBytesPerCharacter = 4;

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {}

void StatusBar::SetPanelWidth(int panel, std::int32_t width) {
  panels_[panel].width = width;
  update();
}

void StatusBar::SetPanelText(int panel, std::string text) {
  Panel& target = panels_[panel];
  target.text = std::move(text);
  const std::string_view text_view = target.text;
  target.shown = BytesToQString(text_view.substr(0, ShownBytes()));
  update();
}

std::size_t StatusBar::ShownBytes() const {
  return static_cast<std::size_t>(std::max(screen()->geometry().width(), 1)) *
         kMaxBytesPerCharacter;
}

QRect StatusBar::PanelRect(int panel) const {
  int left = 0;
  for (int before = 0; before < panel; ++before) left += panels_[before].width;
  const int right = panel == kPanelCount - 1 ? width() : left + panels_[panel].width;
  return QRect(left, 0, std::max(right - left, 0), height());
}

void StatusBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  for (int panel = 0; panel < kPanelCount; ++panel) {
    const QRect box = PanelRect(panel).adjusted(0, 2, -2, 0);
    if (box.width() <= 0) continue;
    qDrawShadePanel(&painter, box, palette(), /*sunken=*/true, /*lineWidth=*/1);
    const QRect inside = box.adjusted(kTextIndent, 1, -1, -1);
    painter.setClipRect(inside);
    painter.setPen(palette().windowText().color());
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     panels_[panel].shown);
    painter.setClipping(false);
  }
}

}  // namespace tallumo
