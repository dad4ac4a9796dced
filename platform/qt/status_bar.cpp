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

// Where the first `count` characters of `text` end, a pair of surrogates
// counted as the one character it is.
qsizetype CharactersEnd(const QString& text, std::size_t count) {
  qsizetype end = 0;
  for (std::size_t seen = 0; seen < count && end < text.size(); ++seen) {
    const bool pair =
        text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
    end += pair ? 2 : 1;
  }
  return end;
}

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
  const std::size_t characters = ShownCharacters();
  target.shown = BytesToQString(text_view.substr(0, characters * kMaxBytesPerCharacter));
  // Fewer bytes a character, as in the usual ASCII texts, leave more
  // characters than can show; laying them out is most of a paint's cost.
  target.shown.truncate(CharactersEnd(target.shown, characters));
  update();
}

std::size_t StatusBar::ShownCharacters() const {
  return static_cast<std::size_t>(std::max(screen()->geometry().width(), 1));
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
