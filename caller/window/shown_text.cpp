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
  // Digits and capitals stand on the cap height, about 0.7 of the pixel size.
  int pixels = std::max(8, static_cast<int>(height() * height_share_ / 0.72));
  fitted.setPixelSize(pixels);
  fitted.setBold(true);
  const QString widest = widest_.isEmpty() ? text() : widest_;
  while (pixels > 8 && QFontMetricsF(fitted).horizontalAdvance(widest) > width() * 0.95) {
    pixels = pixels * 19 / 20;
    fitted.setPixelSize(pixels);
  }
  setFont(fitted);
}

}  // namespace tallumo::caller
