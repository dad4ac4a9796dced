#include "platform/qt/form.h"

#include <QRect>
#include <QScreen>

#include <algorithm>

namespace tallumo {
namespace {

constexpr int kFrameWidth = Form::kFrameLeft + Form::kFrameRight;
constexpr int kFrameHeight = Form::kFrameTop + Form::kFrameBottom;

}  // namespace

Form::Form() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

std::int32_t Form::OuterWidth() const { return width() + kFrameWidth; }

std::int32_t Form::OuterHeight() const { return height() + kFrameHeight; }

void Form::SetOuterSize(std::int32_t width, std::int32_t height) {
  asked_outer_size_ = QSize(width, height);
  const QRect available = screen()->availableGeometry();
  const int client_width =
      std::clamp(std::min(std::max(width - kFrameWidth, smallest_client_width_),
                          available.width() - kFrameWidth),
                 1, QWIDGETSIZE_MAX);
  const int client_height =
      std::clamp(std::min(height, available.height()) - kFrameHeight, 1, QWIDGETSIZE_MAX);
  setFixedSize(client_width, client_height);
  KeepOnScreen(available);
}

// A window grown past the screen's edge moves back, so that all of it,
// status bar included, can be seen.
void Form::KeepOnScreen(const QRect& available) {
  const QSize outer(OuterWidth(), OuterHeight());
  const int left = std::max(std::min(x(), available.right() + 1 - outer.width()), available.left());
  const int top = std::max(std::min(y(), available.bottom() + 1 - outer.height()), available.top());
  if (left != x() || top != y()) move(left, top);
}

}  // namespace tallumo
