#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace tallumo {

class DrawGrid;

// What a screen reader is told a grid cell shows.
using CellName = std::function<QString(std::int32_t col, std::int32_t row)>;

// Exposes `grid` to accessibility (AT-SPI on Linux) as a table of its
// RowCount x ColCount cells, each named by `name`, for as long as the grid
// lives. Nothing of the grid's drawing changes.
void ExposeGridAsTable(DrawGrid* grid, CellName name);

// Tells screen readers that the grid's cells changed: their names, and
// perhaps their counts. Costs nothing while no screen reader listens.
void AnnounceGridChanged(DrawGrid* grid);

}  // namespace tallumo
