#pragma once

#include <QSize>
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

  // The outer size obtained: the client size plus the nominal frame.
  std::int32_t OuterWidth() const;
  std::int32_t OuterHeight() const;
  // Asks for an outer size. As a window system would, the form gives at
  // least the smallest client width and at most the screen's available area.
  void SetOuterSize(std::int32_t width, std::int32_t height);
  // The outer size last asked for, before any of that.
  QSize AskedOuterSize() const { return asked_outer_size_; }

  // The client width below which the form never goes, for controls that
  // must stay within reach; 1 unless set.
  void SetSmallestClientWidth(int width) { smallest_client_width_ = width; }

 private:
  void KeepOnScreen(const QRect& available);

  QSize asked_outer_size_;
  int smallest_client_width_ = 1;
};

}  // namespace tallumo
