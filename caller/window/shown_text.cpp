#include "caller/window/shown_text.h"

#include <QFontMetricsF>

#include <algorithm>
#include <utility>

namespace tallumo::caller {

QLabel* MakeShownLabel(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAccessibleName(name);
  label->setTextFormat(Qt::PlainText);
  ShowText(label, text);
  return label;
}

void ShowText(QLabel* label, const QString& text) {
  // The same text again would cost a layout and a repaint for nothing.
  if (label->text() == text && label->accessibleDescription() == text) return;
  label->setText(text);
  label->setAccessibleDescription(text);
  if (auto* fitted = dynamic_cast<FittedLabel*>(label)) fitted->FitFont();
}

FittedLabel::FittedLabel(QWidget* parent, const QString& name, qreal height_share, QString widest)
    : QLabel(parent), height_share_(height_share), widest_(std::move(widest)) {
  setObjectName(name);
  setAccessibleName(name);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setMinimumSize(1, 1);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void FittedLabel::SetWidest(const QString& widest) {
  widest_ = widest;
  FitFont();
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  FitFont();
}

void FittedLabel::FitFont() {
  QFont fitted = font();
  fitted.setBold(true);
  // Digits and capitals stand on the cap height, about 0.7 of the pixel size.
  const int tallest = std::max(8, static_cast<int>(height() * height_share_ / 0.72));
  const QString widest = widest_.isEmpty() ? text() : widest_;
  const qreal room = width() * 0.95;
  const auto advance = [&](int pixels) {
    fitted.setPixelSize(pixels);
    return QFontMetricsF(fitted).horizontalAdvance(widest);
  };
  // A text's advance grows with the font's size: one measure finds the size
  // that fits, and steps of a twentieth down mend what hinting adds. Each
  // measure shapes the whole text, so they are kept few.
  int pixels = tallest;
  if (const qreal at_tallest = advance(tallest); at_tallest > room) {
    pixels = std::max(8, static_cast<int>(tallest * room / at_tallest));
    while (pixels > 8 && advance(pixels) > room) pixels = pixels * 19 / 20;
  }
  fitted.setPixelSize(pixels);
  if (fitted != font()) setFont(fitted);
}

}  // namespace tallumo::caller
