#include "platform/qt/draw_grid.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace tallumo {
namespace {

// The colours of a sunken two-pixel edge: outer and inner line, for the
// top-left and for the bottom-right sides.
constexpr QRgb kOuterShadow = qRgb(160, 160, 160);
constexpr QRgb kOuterLight = qRgb(255, 255, 255);
constexpr QRgb kInnerShadow = qRgb(105, 105, 105);
constexpr QRgb kInnerLight = qRgb(227, 227, 227);

// How many steps of `step` pixels start inside `extent` pixels.
std::int32_t StepsStartingWithin(int extent, int step) {
  return extent <= 0 ? 0 : (extent + step - 1) / step;
}

}  // namespace

DrawGrid::DrawGrid(QWidget* parent)
    : QWidget(parent),
      canvas_([this](const QRect& rect) {
        update(rect.translated(kBorderWidth, kBorderWidth));
      }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void DrawGrid::SetColCount(std::int32_t count) {
  col_count_ = std::max<std::int32_t>(count, 1);
  update();
}

void DrawGrid::SetRowCount(std::int32_t count) {
  row_count_ = std::max<std::int32_t>(count, 1);
  update();
}

void DrawGrid::SetDefaultColWidth(int width) {
  default_col_width_ = width;
  update();
}

void DrawGrid::SetDefaultRowHeight(int height) {
  default_row_height_ = height;
  update();
}

void DrawGrid::SetGridLineWidth(int width) {
  grid_line_width_ = width;
  update();
}

QSize DrawGrid::AreaSize() const {
  return QSize(std::max(width() - 2 * kBorderWidth, 0),
               std::max(height() - 2 * kBorderWidth, 0));
}

std::int32_t DrawGrid::VisibleColCount() const {
  return std::min(col_count_, StepsStartingWithin(AreaSize().width(), ColStep()));
}

std::int32_t DrawGrid::VisibleRowCount() const {
  return std::min(row_count_, StepsStartingWithin(AreaSize().height(), RowStep()));
}

std::optional<QRect> DrawGrid::CellRect(std::int32_t col, std::int32_t row) const {
  if (col < 0 || row < 0 || col >= VisibleColCount() || row >= VisibleRowCount()) {
    return std::nullopt;
  }
  return QRect(col * ColStep(), row * RowStep(), default_col_width_,
               default_row_height_);
}

DrawingSurface& DrawGrid::Canvas() {
  FitPicture();
  return canvas_;
}

void DrawGrid::Repaint() { repaint(); }

void DrawGrid::FitPicture() {
  if (canvas_.Fit(AreaSize(), QColor(kBackgroundColor))) picture_lost_ = true;
}

void DrawGrid::paintEvent(QPaintEvent* event) {
  FitPicture();
  if (picture_lost_) {
    picture_lost_ = false;
    if (on_picture_lost_) on_picture_lost_();
  }
  const QRegion damaged = event->region()
                              .translated(-kBorderWidth, -kBorderWidth)
                              .intersected(QRect(QPoint(0, 0), AreaSize()));
  canvas_.SetPaintClip(damaged);
  canvas_.PaintDirectly([this](QPainter& painter) { PaintLines(painter); });
  RaiseDrawCells(damaged);
  canvas_.PaintDirectly([this](QPainter& painter) { PaintBackground(painter); });
  canvas_.SetPaintClip(std::nullopt);

  QPainter painter(this);
  PaintBorder(painter);
  painter.drawImage(QPoint(kBorderWidth, kBorderWidth), canvas_.Image());
}

// A line right of each visible column and below each visible row, as long as
// the cells reach; none along the left and top edges.
void DrawGrid::PaintLines(QPainter& painter) const {
  const QSize area = AreaSize();
  const int cells_width = std::min<qint64>(area.width(), qint64{col_count_} * ColStep());
  const int cells_height = std::min<qint64>(area.height(), qint64{row_count_} * RowStep());
  for (std::int32_t col = 0; col < VisibleColCount(); ++col) {
    painter.fillRect(col * ColStep() + default_col_width_, 0, grid_line_width_,
                     cells_height, QColor(kLineColor));
  }
  for (std::int32_t row = 0; row < VisibleRowCount(); ++row) {
    painter.fillRect(0, row * RowStep() + default_row_height_, cells_width,
                     grid_line_width_, QColor(kLineColor));
  }
}

// The background right of the last column and below the last row.
void DrawGrid::PaintBackground(QPainter& painter) const {
  const QSize area = AreaSize();
  const qint64 cells_width = qint64{col_count_} * ColStep();
  const qint64 cells_height = qint64{row_count_} * RowStep();
  if (cells_width < area.width()) {
    painter.fillRect(static_cast<int>(cells_width), 0,
                     area.width() - static_cast<int>(cells_width), area.height(),
                     QColor(kBackgroundColor));
  }
  if (cells_height < area.height()) {
    painter.fillRect(0, static_cast<int>(cells_height), area.width(),
                     area.height() - static_cast<int>(cells_height),
                     QColor(kBackgroundColor));
  }
}

void DrawGrid::RaiseDrawCells(const QRegion& damaged) {
  if (!on_draw_cell_ || damaged.isEmpty()) return;
  const QRect bounds = damaged.boundingRect();
  const std::int32_t first_row = bounds.top() / RowStep();
  const std::int32_t last_row = std::min(VisibleRowCount() - 1, bounds.bottom() / RowStep());
  const std::int32_t first_col = bounds.left() / ColStep();
  const std::int32_t last_col = std::min(VisibleColCount() - 1, bounds.right() / ColStep());
  for (std::int32_t row = first_row; row <= last_row; ++row) {
    for (std::int32_t col = first_col; col <= last_col; ++col) {
      const QRect rect = *CellRect(col, row);
      if (damaged.intersects(rect)) on_draw_cell_(col, row, rect);
    }
  }
}

void DrawGrid::PaintBorder(QPainter& painter) const {
  const int right = width() - 1;
  const int bottom = height() - 1;
  painter.setPen(QColor(kOuterShadow));
  painter.drawLine(0, 0, right - 1, 0);
  painter.drawLine(0, 0, 0, bottom - 1);
  painter.setPen(QColor(kOuterLight));
  painter.drawLine(0, bottom, right, bottom);
  painter.drawLine(right, 0, right, bottom);
  painter.setPen(QColor(kInnerShadow));
  painter.drawLine(1, 1, right - 2, 1);
  painter.drawLine(1, 1, 1, bottom - 2);
  painter.setPen(QColor(kInnerLight));
  painter.drawLine(1, bottom - 1, right - 1, bottom - 1);
  painter.drawLine(right - 1, 1, right - 1, bottom - 1);
}

}  // namespace tallumo
