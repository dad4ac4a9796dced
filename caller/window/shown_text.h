#pragma once

// Texts a screen reader can read: a named QLabel has no Text interface in
// Qt's AT-SPI bridge, so each label's accessible description is kept equal
// to the text it shows.

#include <QLabel>
#include <QString>

namespace tallumo::caller {

// A label named `name` for screen readers, showing `text`.
QLabel* MakeShownLabel(QWidget* parent, const QString& name, const QString& text = {});
// Shows `text` in `label` and gives it as the label's description.
void ShowText(QLabel* label, const QString& text);

// A label whose font follows its height: the text as high as fits the
// label (both ways), for the last ball and the banner.
class FittedLabel : public QLabel {
 public:
  // `widest`: the text the font is sized for; empty: the text shown.
  FittedLabel(QWidget* parent, const QString& name, qreal height_share, QString widest = {});

  void FitFont();
  void SetWidest(const QString& widest);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  qreal height_share_;
  QString widest_;
};

}  // namespace tallumo::caller
