#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <ostream>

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

// What a message box showed before it was answered.
struct SeenBox {
  bool seen = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int button_count = 0;
};

// While alive, answers each modal message box with OK, noting what it showed.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerOpenBox(); });
    timer_.start(5);
  }
  const SeenBox& Seen() const { return seen_; }

 private:
  void AnswerOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    seen_ = {true, box->windowTitle(), box->text(), box->icon(),
             static_cast<int>(box->buttons().size())};
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  }

  QTimer timer_;
  SeenBox seen_;
};

}  // namespace tallumo::testing
