#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace tallumo {

// A grid of cells that draws only its lines and background and leaves each
// cell to its owner. What the owner draws goes onto a persistent picture,
// made at the screen's device pixel ratio, which the grid shows whenever it
// paints, so cells can be drawn at any time. A paint raises the cell-draw
// event for each visible cell that meets the damaged area, row by row, left
// to right.
class DrawGrid : public QWidget {
 public:
  static constexpr int kBorderWidth = 2;  // sunken, around the drawing area
  static constexpr QRgb kLineColor = qRgb(192, 192, 192);

  using DrawCell = std::function<void(std::int32_t col, std::int32_t row, const QRect& rect)>;

  explicit DrawGrid(QWidget* parent = nullptr);

  std::int32_t ColCount() const { return col_count_; }
  std::int32_t RowCount() const { return row_count_; }
  // Counts below 1 become 1.
  void SetColCount(std::int32_t count);
  void SetRowCount(std::int32_t count);

  int DefaultColWidth() const { return default_col_width_; }
  int DefaultRowHeight() const { return default_row_height_; }
  int GridLineWidth() const { return grid_line_width_; }
  void SetDefaultColWidth(int width);
  void SetDefaultRowHeight(int height);
  void SetGridLineWidth(int width);

  // The desktop's colour for the inside of a window, which Qt calls Base.
  QColor BackgroundColor() const { return palette().color(QPalette::Base); }

  // Cells at least partly inside the drawing area.
  std::int32_t VisibleColCount() const;
  std::int32_t VisibleRowCount() const;
  // Cell (col, row) in drawing-area coordinates, or nothing when the cell is
  // out of view.
  std::optional<QRect> CellRect(std::int32_t col, std::int32_t row) const;

  // Lets `draw` paint on the picture, in drawing-area coordinates. During a
  // paint the drawing is clipped to the area being repainted; outside one,
  // `changed` is shown at the next paint.
  void DrawOnPicture(const QRect& changed, const std::function<void(QPainter&)>& draw);
  const QImage& Picture() const { return picture_; }

  void SetOnDrawCell(DrawCell on_draw_cell) { on_draw_cell_ = std::move(on_draw_cell); }
  // Told at the start of a paint whose picture was made anew (first show,
  // resize, a new screen or pixel ratio, new colours), before any cell-draw
  // event.
  void SetOnPictureLost(std::function<void()> on_picture_lost) {
    on_picture_lost_ = std::move(on_picture_lost);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int ColStep() const { return default_col_width_ + grid_line_width_; }
  int RowStep() const { return default_row_height_ + grid_line_width_; }
  QSize AreaSize() const;
  void FitPicture();
  void ShowAtNextPaint(const QRect& changed);
  void PaintLines(QPainter& painter) const;
  void PaintBackground(QPainter& painter) const;
  void RaiseDrawCells(const QRegion& damaged);

  std::int32_t col_count_ = 5;
  std::int32_t row_count_ = 5;
  int default_col_width_ = 64;
  int default_row_height_ = 24;
  int grid_line_width_ = 1;
  QImage picture_;
  QSize picture_area_;  // the picture's size in the grid's own pixels
  bool picture_lost_ = true;
  std::optional<QRegion> repainting_;  // set while a paint runs
  QRect changed_since_paint_;          // drawn outside a paint since the last one
  DrawCell on_draw_cell_;
  std::function<void()> on_picture_lost_;
};

}  // namespace tallumo
