#pragma once

#include <QWidget>

#include <cstdint>

namespace tallumo {

// A main window whose size is given as its outer size, frame included. The
// window manager draws the frame outside the client area, so the form
// reckons with a fixed nominal frame: client size = outer size - frame.
// The user cannot resize the window, and it has only a close button.
class Form : public QWidget {
 public:
  static constexpr int kFrameLeft = 3;
  static constexpr int kFrameRight = 3;
  static constexpr int kFrameTop = 21;
  static constexpr int kFrameBottom = 3;

  Form();

  // The outer size: the client size obtained plus the nominal frame.
  std::int32_t Width() const;
  std::int32_t Height() const;
  // Asks for an outer size, clamped to the screen's available area.
  void SetOuterSize(std::int32_t width, std::int32_t height);
  // Moves the outer top-left corner.
  void SetOuterPosition(std::int32_t left, std::int32_t top);

 private:
  void KeepOnScreen(const QRect& available);
};

}  // namespace tallumo
