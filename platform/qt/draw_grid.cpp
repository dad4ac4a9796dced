#include "platform/qt/draw_grid.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QPaintEvent>

#include <algorithm>

namespace tallumo {
namespace {

// How many steps of `step` pixels start inside `extent` pixels.
std::int32_t StepsStartingWithin(int extent, int step) {
  return extent <= 0 ? 0 : (extent + step - 1) / step;
}

}  // namespace

DrawGrid::DrawGrid(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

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
  return QSize(std::max(width() - 2 * kBorderWidth, 0), std::max(height() - 2 * kBorderWidth, 0));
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
  return QRect(col * ColStep(), row * RowStep(), default_col_width_, default_row_height_);
}

void DrawGrid::DrawOnPicture(const QRect& changed, const std::function<void(QPainter&)>& draw) {
  FitPicture();
  {
    QPainter painter(&picture_);
    if (repainting_) painter.setClipRegion(*repainting_);
    draw(painter);
  }
  if (!repainting_) ShowAtNextPaint(changed);
}

// One growing rectangle, not a region of many pieces: a Check that hits
// hundreds of cells in view would otherwise build a region of hundreds of
// rectangles, one at a time, and the paint would clip every cell to it.
// Whatever else the rectangle takes in is drawn again as it stands.
void DrawGrid::ShowAtNextPaint(const QRect& changed) {
  changed_since_paint_ |= changed;
  update(changed_since_paint_.translated(kBorderWidth, kBorderWidth));
}

// A picture of another size or pixel ratio than the grid's is made anew, in
// device pixels, so that at 2x every disc and digit is drawn at full
// resolution.
void DrawGrid::FitPicture() {
  const QSize area = AreaSize().expandedTo(QSize(1, 1));
  const qreal ratio = devicePixelRatioF();
  if (!picture_.isNull() && picture_area_ == area && picture_.devicePixelRatio() == ratio) {
    return;
  }
  picture_ = QImage(area * ratio, QImage::Format_RGB32);
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(BackgroundColor());
  picture_area_ = area;
  picture_lost_ = true;
}

void DrawGrid::paintEvent(QPaintEvent* event) {
  changed_since_paint_ = QRect();
  FitPicture();
  if (picture_lost_) {
    picture_lost_ = false;
    if (on_picture_lost_) on_picture_lost_();
  }
  const QRegion damaged = event->region()
                              .translated(-kBorderWidth, -kBorderWidth)
                              .intersected(QRect(QPoint(0, 0), AreaSize()));
  struct EndOfRepaint {
    std::optional<QRegion>& repainting;
    ~EndOfRepaint() { repainting.reset(); }
  } end_of_repaint{repainting_};
  repainting_ = damaged;
  const QRect whole(QPoint(0, 0), AreaSize());
  DrawOnPicture(whole, [this](QPainter& painter) { PaintLines(painter); });
  RaiseDrawCells(damaged);
  DrawOnPicture(whole, [this](QPainter& painter) { PaintBackground(painter); });

  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), /*sunken=*/true);
  painter.drawImage(QPoint(kBorderWidth, kBorderWidth), picture_);
}

// New colours make a new picture, drawn in them from scratch.
void DrawGrid::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    picture_ = QImage();
    update();
  }
  QWidget::changeEvent(event);
}

// A line right of each visible column and below each visible row, as long as
// the cells reach; none along the left and top edges.
void DrawGrid::PaintLines(QPainter& painter) const {
  const QSize area = AreaSize();
  const int cells_width = std::min<qint64>(area.width(), qint64{col_count_} * ColStep());
  const int cells_height = std::min<qint64>(area.height(), qint64{row_count_} * RowStep());
  for (std::int32_t col = 0; col < VisibleColCount(); ++col) {
    painter.fillRect(col * ColStep() + default_col_width_, 0, grid_line_width_, cells_height,
                     QColor(kLineColor));
  }
  for (std::int32_t row = 0; row < VisibleRowCount(); ++row) {
    painter.fillRect(0, row * RowStep() + default_row_height_, cells_width, grid_line_width_,
                     QColor(kLineColor));
  }
}

// The background right of the last column and below the last row.
void DrawGrid::PaintBackground(QPainter& painter) const {
  const QSize area = AreaSize();
  const qint64 cells_width = qint64{col_count_} * ColStep();
  const qint64 cells_height = qint64{row_count_} * RowStep();
  if (cells_width < area.width()) {
    painter.fillRect(static_cast<int>(cells_width), 0, area.width() - static_cast<int>(cells_width),
                     area.height(), BackgroundColor());
  }
  if (cells_height < area.height()) {
    painter.fillRect(0, static_cast<int>(cells_height), area.width(),
                     area.height() - static_cast<int>(cells_height), BackgroundColor());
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

}  // namespace tallumo
