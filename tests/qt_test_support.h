#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "tests/modal_answerers.h"

// Lets GoogleTest print Qt strings and colours in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace tallumo::testing {

// A pixel's colour as "#rrggbb", so failures read plainly.
inline QString PixelAt(const QImage& image, int x, int y) {
  return QColor(image.pixel(x, y)).name();
}

inline const QString kRedPixel = QStringLiteral("#ff0000");
inline const QString kWhitePixel = QStringLiteral("#ffffff");
inline const QString kBlackPixel = QStringLiteral("#000000");
inline const QString kGreyPixel = QStringLiteral("#c0c0c0");

// The error box as the application shows it: `text`, captioned "Tallumo",
// the stop icon and one button.
inline ::testing::AssertionResult ShowedErrorBox(const BoxAnswerer& answerer, const QString& text) {
  const SeenBox& box = answerer.Seen();
  if (!box.seen) return ::testing::AssertionFailure() << "no message box was shown";
  if (box.text != text || box.title != QStringLiteral("Tallumo") ||
      box.icon != QMessageBox::Critical || box.button_count != 1) {
    return ::testing::AssertionFailure()
           << "shown: \"" << box.text.toStdString() << "\", captioned \"" << box.title.toStdString()
           << "\", icon " << box.icon << ", " << box.button_count << " button(s)";
  }
  return ::testing::AssertionSuccess();
}

// WCAG 2 relative luminance of a colour.
inline double RelativeLuminance(QRgb rgb) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// WCAG 2 contrast ratio of two colours, from 1 to 21.
inline double ContrastRatio(QRgb a, QRgb b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn in `image` on `background`: that of the
// pixel that stands out most, a stem of a glyph.
inline double TextContrast(const QImage& image, QRgb background) {
  double best = 1.0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      best = std::max(best, ContrastRatio(image.pixel(x, y), background));
    }
  }
  return best;
}

// What `widget` shows once the events waiting are handled, in a format
// whose pixels compare plainly.
inline QImage Grabbed(QWidget& widget) {
  QApplication::processEvents();
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The height of what is drawn in `rect` that stands out from `background`:
// from the first to the last row with a pixel of contrast above 3.
inline int InkHeight(const QImage& image, const QRect& rect, QRgb background) {
  int top = -1;
  int bottom = -1;
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (ContrastRatio(image.pixel(x, y), background) > 3.0) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return top < 0 ? 0 : bottom - top + 1;
}

// While alive, the desktop is dark: Qt's Fusion style with a dark palette.
// As on a desktop, it reaches the widgets made after it.
class DarkDesktop {
 public:
  DarkDesktop() : style_name_(QApplication::style()->name()), palette_(QApplication::palette()) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(Palette());
  }
  ~DarkDesktop() {
    QApplication::setStyle(style_name_);
    QApplication::setPalette(palette_);
  }
  DarkDesktop(const DarkDesktop&) = delete;
  DarkDesktop& operator=(const DarkDesktop&) = delete;

  static QPalette Palette() {
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    QPalette dark(window);  // derives the light and dark shades
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
  }

 private:
  QString style_name_;
  QPalette palette_;
};

}  // namespace tallumo::testing
