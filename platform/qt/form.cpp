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

std::int32_t Form::Width() const { return width() + kFrameWidth; }

std::int32_t Form::Height() const { return height() + kFrameHeight; }

void Form::SetOuterSize(std::int32_t width, std::int32_t height) {
  const QRect available = screen()->availableGeometry();
  const int client_width = std::clamp(std::min(width, available.width()) - kFrameWidth,
                                      1, QWIDGETSIZE_MAX);
  const int client_height = std::clamp(
      std::min(height, available.height()) - kFrameHeight, 1, QWIDGETSIZE_MAX);
  setFixedSize(client_width, client_height);
}

void Form::SetOuterPosition(std::int32_t left, std::int32_t top) {
  move(left, top);
}

}  // namespace tallumo
