// The view of the current table in its sheet window.
#include "core/view.h"

#include <algorithm>

#include "core/limits.h"
#include "core/rowcol.h"
#include "core/services.h"
#include "core/table.h"

namespace {

// Works out which columns and rows fit in the cell area and scrolls so that a chosen cell is in
// view. One walk goes back from a line while sizes still fit; the other steps from a visible edge
// towards a coordinate. GotoCell gets the far edges from the scroll-bar service, picks a new first
// column and row, asks for the edges again and then stores the view. Everything reads
// tables.currentTable, so a table must be current.
TableRecord* Table() { return tables.currentTable; }

std::int32_t ColumnWidth(int column) {
  return SumColumnWidths(static_cast<std::int16_t>(column), static_cast<std::int16_t>(column));
}
std::int32_t RowHeight(int row) { return SumRowHeights(static_cast<std::int16_t>(row), static_cast<std::int16_t>(row)); }

std::int32_t AreaWidth() { return static_cast<std::int32_t>(Table()->cellAreaRight) - Table()->rowHeaderWidth; }
std::int32_t AreaHeight() { return static_cast<std::int32_t>(Table()->cellAreaBottom) - Table()->columnHeaderHeight; }

// The first line of the screenful that ends at line n - 1.
template <class Size>
std::int16_t FirstOfScreenBefore(int n, std::int32_t area, Size size) {
  if (n <= 1) return 1;
  int first = n - 1;
  // Line n - 1 counts even when it alone is larger than the area, so a screenful holds at least
  // one line. With an area of 241 and widths of 77, n = 10 takes 9, 8 and 7 (231) and returns 7.
  std::int32_t used = size(first);
  while (first > 1 && used + size(first - 1) <= area) used += size(--first);
  return static_cast<std::int16_t>(first);
}

// The line whose cells a coordinate lies in, walking from `line` by `step` while the coordinate
// lies beyond the edge; see VisibleRangeOfRect.
template <class Size>
int WalkToCoordinate(int line, int step, int stop, std::int32_t coordinate, std::int32_t edge, Size size) {
  std::int32_t x = coordinate;
  // With the edge at 40, widths of 77 and x = 122 from column 1, x becomes 45 and then -32 while
  // line reaches 3, so column 2 is returned. A coordinate not beyond the edge returns the line
  // before the start, which the caller clamps.
  while ((step > 0 ? x > edge : x < edge) && line != stop) {
    x += step > 0 ? -size(line) : size(line);
    line += step;
  }
  return line - step;
}

}  // namespace

std::int16_t FindPreviousScreenColumn(std::int16_t n) { return FirstOfScreenBefore(n, AreaWidth(), ColumnWidth); }
std::int16_t FindPreviousScreenRow(std::int16_t n) { return FirstOfScreenBefore(n, AreaHeight(), RowHeight); }

void GotoCell(std::int16_t column, std::int16_t row) {
  TableRecord* table = Table();
  coreServices.updateScrollBars(table->vScrollBar, table->hScrollBar, &table->visibleRange, &table->hScrollMax, &table->vScrollMax);
  std::int16_t cursorColumn = 0, cursorRow = 0;
  CellRange visible{}, selection{};
  const std::int16_t kind = GetViewAndSelection(&cursorColumn, &cursorRow, &visible, &selection);
  // The last visible column may be cut off, so it scrolls too; column + 1 makes the target the
  // last whole column of the screenful.
  if (column >= visible.right) {
    visible.left = FindPreviousScreenColumn(static_cast<std::int16_t>(column + 1));
  } else if (column < visible.left && column >= 1) {
    visible.left = column;
  }
  if (row >= visible.bottom) {
    visible.top = FindPreviousScreenRow(static_cast<std::int16_t>(row + 1));
  } else if (row < visible.top && row >= 1) {
    visible.top = row;
  }
  // The first edges have moved, so the far ones are stale. This call updates only the local copy;
  // the table keeps its old range until SetViewAndSelection.
  coreServices.updateScrollBars(table->vScrollBar, table->hScrollBar, &visible, &table->hScrollMax, &table->vScrollMax);
  SetViewAndSelection(column, row, &visible, &selection, kind);
}

std::int16_t GetUsedGridRight() {
  const TableRecord* table = Table();
  if (table->visibleRange.right < MAX_COLUMNS) return static_cast<std::int16_t>(table->cellAreaRight);
  const std::int32_t edge = table->rowHeaderWidth + SumColumnWidths(table->visibleRange.left, MAX_COLUMNS);
  return static_cast<std::int16_t>(std::min<std::int32_t>(table->cellAreaRight, edge));
}

std::int16_t GetUsedGridBottom() {
  const TableRecord* table = Table();
  if (table->visibleRange.bottom < MAX_ROWS) return static_cast<std::int16_t>(table->cellAreaBottom);
  const std::int32_t edge = table->columnHeaderHeight + SumRowHeights(table->visibleRange.top, MAX_ROWS);
  return static_cast<std::int16_t>(std::min<std::int32_t>(table->cellAreaBottom, edge));
}

void VisibleRangeOfRect(CellRange* out, const RECT* rect) {
  const TableRecord* table = Table();
  const CellRange& v = table->visibleRange;
  out->left = static_cast<std::int16_t>(
      std::max<int>(v.left, WalkToCoordinate(v.left, 1, MAX_COLUMNS, rect->left, table->rowHeaderWidth, ColumnWidth)));
  out->top = static_cast<std::int16_t>(
      std::max<int>(v.top, WalkToCoordinate(v.top, 1, MAX_ROWS, rect->top, table->columnHeaderHeight, RowHeight)));
  out->right = static_cast<std::int16_t>(
      std::min<int>(v.right, WalkToCoordinate(v.right, -1, 1, rect->right, table->cellAreaRight, ColumnWidth)));
  out->bottom = static_cast<std::int16_t>(
      std::min<int>(v.bottom, WalkToCoordinate(v.bottom, -1, 1, rect->bottom, table->cellAreaBottom, RowHeight)));
}
