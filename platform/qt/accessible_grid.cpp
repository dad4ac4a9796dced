/*
 * Exposes a DrawGrid to Qt accessibility as a table whose cells are made only when asked for.
 * ExposeGridAsTable records a naming function in a registry built with GridFactory, which creates
 * an AccessibleGrid only for grids recorded there. AccessibleGrid makes one AccessibleCell per
 * requested row and column, registers it with QAccessible and keeps its id in cells_ until a model
 * reset or its own destruction deletes them all. AnnounceGridChanged compares the counts with
 * those last seen: a new size sends a model reset, which Qt passes to modelChange; otherwise a
 * data change over the whole table and a name change for each cell made so far.
 */
#include "platform/qt/accessible_grid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "platform/qt/draw_grid.h"
#include "platform/qt/exposed_widgets.h"

namespace tallumo {
namespace {

// Declared ahead because the registry below needs the factory before AccessibleGrid, which it
// creates, is defined.
QAccessibleInterface* GridFactory(const QString& class_name, QObject* object);

// The cell names of each exposed grid.
ExposedWidgets<CellName>& ExposedGrids() {
  // A function-local static, built on first use, so it exists whenever a grid is exposed or
  // queried, whatever the order of static initialization.
  static ExposedWidgets<CellName> grids(GridFactory);
  return grids;
}

QString NameOf(const DrawGrid* grid, std::int32_t col, std::int32_t row) {
  const CellName* name = ExposedGrids().Find(grid);
  // A grid never exposed gives an empty name.
  return name == nullptr ? QString() : (*name)(col, row);
}

// A cell's rectangle on the screen, or an empty one when it is out of view.
QRect ScreenRectOf(const DrawGrid* grid, std::int32_t col, std::int32_t row) {
  const std::optional<QRect> cell = grid->CellRect(col, row);
  if (!cell) return {};
  // CellRect is in drawing-area coordinates; adding the border moves it into widget coordinates
  // before mapToGlobal. With the default 64-pixel columns and 1-pixel lines, cell (1, 0) is at x
  // 65 in the area, so at x 67 in the widget.
  const QPoint area(DrawGrid::kBorderWidth, DrawGrid::kBorderWidth);
  return {grid->mapToGlobal(cell->topLeft() + area), cell->size()};
}

// One cell of the table: no widget of its own, named by what it shows.
class AccessibleCell final : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  // Row and column stay fixed for the cell's life, even if the grid later changes size.
  AccessibleCell(DrawGrid* grid, int row, int col) : grid_(grid), row_(row), col_(col) {}

  bool isValid() const override {
    // grid_ is a QPointer and reads null once the grid is destroyed; a shrunken grid makes cells
    // beyond the new counts invalid.
    return grid_ && row_ < grid_->RowCount() && col_ < grid_->ColCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return grid_ ? QAccessible::queryAccessibleInterface(grid_) : nullptr;
  }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  // Looked up on every call, so a cell shows a new name without being made again.
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name && isValid() ? NameOf(grid_, col_, row_) : QString();
  }
  void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}
  QRect rect() const override { return isValid() ? ScreenRectOf(grid_, col_, row_) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    // A cell outside the visible area has an empty rectangle and is reported as invisible and
    // offscreen.
    if (rect().isEmpty()) {
      state.invisible = true;
      state.offscreen = true;
    }
    return state;
  }
  // The base class's tableCellInterface() goes through here, which indexOfChild relies on to
  // recognise cells.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  bool isSelected() const override { return false; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return col_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  // Qt caches one interface per widget, so this is the same AccessibleGrid that indexOfChild
  // compares with.
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QPointer<DrawGrid> grid_;
  int row_;
  int col_;
};

// The grid as a table of its cells. Cells are made when first asked for
// and kept until the table changes size; a large card's millions of cells
// are never all made.
class AccessibleGrid final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit AccessibleGrid(DrawGrid* grid)
      : QAccessibleWidget(grid, QAccessible::Table), counts_(Counts()) {}
  // Deletes every registered cell so none stays in QAccessible's cache after the table is gone.
  ~AccessibleGrid() override { ForgetCells(); }
  AccessibleGrid(const AccessibleGrid&) = delete;
  AccessibleGrid& operator=(const AccessibleGrid&) = delete;

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  int childCount() const override {
    // Multiplied in 64 bits and capped at the int maximum: 100000 rows by 30000 columns is
    // 3000000000, reported as 2147483647.
    const std::int64_t count = std::int64_t{rowCount()} * columnCount();
    return static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
  }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Children are numbered row by row: index 7 in a 5-column grid is row 1, column 2.
    return cellAt(index / columnCount(), index % columnCount());
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const QAccessibleTableCellInterface* cell =
        child != nullptr ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
    if (cell == nullptr || cell->table() != this) return -1;
    // The inverse of child(); interfaces that are not cells of this table give -1.
    return cell->rowIndex() * columnCount() + cell->columnIndex();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Undoes ScreenRectOf: screen to widget coordinates, then minus the border.
    const QPoint inside = Grid()->mapFromGlobal(QPoint(x, y)) -
                          QPoint(DrawGrid::kBorderWidth, DrawGrid::kBorderWidth);
    // A point on a grid line falls to the cell on its left: with 64-pixel columns and 1-pixel
    // lines, area x 130 gives column 2.
    const int col = inside.x() / (Grid()->DefaultColWidth() + Grid()->GridLineWidth());
    const int row = inside.y() / (Grid()->DefaultRowHeight() + Grid()->GridLineWidth());
    // The sign is tested after dividing because integer division truncates toward zero: x -10
    // gives column 0, and this keeps border points out of it.
    if (inside.x() < 0 || inside.y() < 0 || col >= columnCount() || row >= rowCount()) {
      return nullptr;
    }
    return cellAt(row, col);
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    // Row in the upper 32 bits, column in the lower; both are non-negative here, so the column
    // never touches the row's bits.
    const std::int64_t key = (std::int64_t{row} << 32) | column;
    // cells_ is mutable so this const lookup can make the entry once; later calls find it.
    auto [place, added] = cells_.try_emplace(key);
    if (added) {
      place->second =
          QAccessible::registerAccessibleInterface(new AccessibleCell(Grid(), row, column));
    }
    return QAccessible::accessibleInterface(place->second);
  }
  int selectedCellCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  QString columnDescription(int /*column*/) const override { return {}; }
  QString rowDescription(int /*row*/) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override { return Grid()->ColCount(); }
  int rowCount() const override { return Grid()->RowCount(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int /*column*/) const override { return false; }
  bool isRowSelected(int /*row*/) const override { return false; }
  bool selectRow(int /*row*/) override { return false; }
  bool selectColumn(int /*column*/) override { return false; }
  bool unselectRow(int /*row*/) override { return false; }
  bool unselectColumn(int /*column*/) override { return false; }

  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    // After a reset the old positions may no longer exist, so all cells go and are made again on
    // demand.
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset) ForgetCells();
  }

  // Whether the table's counts differ from those it had when this was last
  // asked.
  bool CountsChanged() {
    const std::pair<int, int> now = Counts();
    // exchange stores the new counts and returns the old, so a second call with no resize between
    // gives false.
    return std::exchange(counts_, now) != now;
  }

  // Tells that every cell made so far may have a new name.
  void AnnounceCellNames() {
    // Only cells already made are told; the rest read the new name when first asked.
    for (const auto& [key, id] : cells_) {
      QAccessibleEvent renamed(QAccessible::accessibleInterface(id), QAccessible::NameChanged);
      QAccessible::updateAccessibility(&renamed);
    }
  }

 private:
  // Always a DrawGrid, since GridFactory constructs only from one.
  DrawGrid* Grid() const { return static_cast<DrawGrid*>(widget()); }
  std::pair<int, int> Counts() const { return {rowCount(), columnCount()}; }

  void ForgetCells() {
    for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
  }

  mutable std::unordered_map<std::int64_t, QAccessible::Id> cells_;  // by row << 32 | column
  std::pair<int, int> counts_;
};

// Returning null for other objects leaves them to Qt's own interfaces.
QAccessibleInterface* GridFactory(const QString& /*class_name*/, QObject* object) {
  auto* grid = dynamic_cast<DrawGrid*>(object);
  if (grid == nullptr || ExposedGrids().Find(grid) == nullptr) return nullptr;
  return new AccessibleGrid(grid);
}

}  // namespace

// Only records the name; Qt builds the AccessibleGrid through the factory on its first query.
void ExposeGridAsTable(DrawGrid* grid, CellName name) {
  ExposedGrids().Expose(grid, std::move(name));
}

void AnnounceGridChanged(DrawGrid* grid) {
  if (!QAccessible::isActive()) return;
  // The query creates the interface if needed; the cast fails for a grid that was never exposed.
  auto* table = dynamic_cast<AccessibleGrid*>(QAccessible::queryAccessibleInterface(grid));
  if (table == nullptr) return;
  // A new size resets the table and drops its cells, so no name events are needed.
  if (table->CountsChanged()) {
    QAccessibleTableModelChangeEvent reset(table, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
    return;
  }
  // Same size: every cell's data is reported changed, then each cell made so far is renamed.
  QAccessibleTableModelChangeEvent changed(table, QAccessibleTableModelChangeEvent::DataChanged);
  changed.setFirstRow(0);
  changed.setLastRow(table->rowCount() - 1);
  changed.setFirstColumn(0);
  changed.setLastColumn(table->columnCount() - 1);
  QAccessible::updateAccessibility(&changed);
  table->AnnounceCellNames();
}

}  // namespace tallumo
