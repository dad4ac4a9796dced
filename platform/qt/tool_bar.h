#pragma once

#include <QWidget>

namespace tallumo {

// A bar that holds its controls where they are put, with an etched edge
// along its top and its bottom.
class ToolBar : public QWidget {
 public:
  explicit ToolBar(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tallumo
