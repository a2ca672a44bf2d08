// One attribute of the format of rows, columns, a cell range or the whole table.
#include "sheetui/rangeformat.h"

#include <algorithm>

#include "core/cellformat.h"
#include "core/cells.h"
#include "core/describe.h"
#include "core/limits.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "platform/windows.h"
#include "sheetui/undo.h"

namespace {

// Gives one format attribute to a part of the current table and to the cells stored in it.
// ApplyAttributeToRange bundles the change kind, its value and the character span into one Change
// and hands it to the routine for rows, columns, cells or the whole table. Rows, columns and the
// table change their own records first and the stored cells after them, and a failure stops the
// work with the earlier changes left in place. The undo snapshot has to be taken before that work
// begins; for borders one snapshot covers several applications.
struct Change {
  WORD kind;
  LPARAM value;
  std::int16_t first, last;
};

// Changes the format of every stored cell of the range.
int ChangeStoredCells(const CellRange& range, const Change& change) {
  ResetFormatChangeCache();
  for (CellRecord* cell = FirstCellInRange(&range); cell != nullptr; cell = NextCellInRange(cell)) {
    // ChangeFormat gets the address of the format id and works on it in place. A failure ends the
    // walk, so later cells keep their old format.
    if (ChangeFormat(&cell->formatId, change.kind, change.value, change.first, change.last) == 0) return 0;
  }
  return 1;
}

// The row records come first: SetRowAttribute may make cells where a row crosses formatted
// columns, and these must already be stored when the second pass walks the full width of the rows.
// With an int counter the loop ends even if bottom is the largest 16-bit value.
int ChangeRows(std::int16_t top, std::int16_t bottom, const Change& change) {
  for (int row = top; row <= bottom; ++row) {
    if (SetRowAttribute(static_cast<std::int16_t>(row), change.value, change.first, change.last, change.kind) == 0) {
      return 0;
    }
  }
  return ChangeStoredCells(CellRange{1, top, MAX_COLUMNS, bottom}, change);
}

int ChangeColumns(std::int16_t left, std::int16_t right, const Change& change) {
  for (int column = left; column <= right; ++column) {
    if (SetColumnAttribute(static_cast<std::int16_t>(column), change.value, change.first, change.last, change.kind) ==
        0) {
      return 0;
    }
  }
  return ChangeStoredCells(CellRange{left, 1, right, MAX_ROWS}, change);
}

int ChangeCells(const CellRange& range, const Change& change) {
  ResetFormatChangeCache();
  for (int row = range.top; row <= range.bottom; ++row) {
    for (int column = range.left; column <= range.right; ++column) {
      // The true makes a missing cell, so a range of 3 rows by 4 columns ends with 12 cell records
      // even where it was blank. A null means that no record could be made.
      CellRecord* cell = FindCell(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), true);
      if (cell == nullptr || ChangeFormat(&cell->formatId, change.kind, change.value, change.first, change.last) == 0) {
        return 0;
      }
    }
  }
  return 1;
}

// Every column's format, then the formats of the formatted rows (where they meet a column their
// positions show the row's format, so nothing needs materialising), then every stored cell.
int ChangeTable(const Change& change) {
  ResetFormatChangeCache();
  for (int key = 0; key < MAX_COLUMNS; ++key) {
    ColumnRecord* column = FindColumn(static_cast<std::int16_t>(key), true);
    if (column == nullptr || ChangeFormat(&column->formatId, change.kind, change.value, change.first, change.last) == 0) {
      return 0;
    }
  }
  for (RowRecord* row = FirstRowInRange(1, MAX_ROWS); row != nullptr; row = NextRowInRange(row)) {
    // Rows with format id 0 have no format of their own and are left alone; changing them would
    // give them one that competes with the column formats just set.
    if (row->formatId != 0 && ChangeFormat(&row->formatId, change.kind, change.value, change.first, change.last) == 0) {
      return 0;
    }
  }
  return ChangeStoredCells(CellRange{1, 1, MAX_COLUMNS, MAX_ROWS}, change);
}

// The range put in order and limited to the table (a host may pass any four numbers).
CellRange ClampRange(const CellRange& range) {
  auto column = [](int v) { return static_cast<std::int16_t>(std::clamp(v, 1, static_cast<int>(MAX_COLUMNS))); };
  auto row = [](int v) { return static_cast<std::int16_t>(std::clamp(v, 1, static_cast<int>(MAX_ROWS))); };
  // Limiting comes before ordering: with left 5 and right 0 the right becomes 1, and the swap then
  // yields columns 1 to 5.
  const std::int16_t l = column(range.left), r = column(range.right), t = row(range.top), b = row(range.bottom);
  return CellRange{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

}  // namespace

std::int16_t ApplyAttributeToRange(HWND sheetWindow, const CellRange* range, std::int16_t kind, LPARAM value,
                                   WORD changeKind, std::int16_t first, std::int16_t last) {
  if (tables.currentTable == nullptr || tables.currentTable->rowIndex == nullptr) return 0;
  if (kind != SEL_TABLE && range == nullptr) return 0;
  // Kinds are checked before the table is marked changed and the snapshot taken, so a refused call
  // leaves no undo step behind.
  if (kind != SEL_ROWS && kind != SEL_COLUMNS && kind != SEL_CELLS && kind != SEL_TABLE) return 0;
  const CellRange work = kind == SEL_TABLE ? CellRange{1, 1, MAX_COLUMNS, MAX_ROWS} : ClampRange(*range);
  tables.currentTable->dataChanged = 1;
  // Borders record their own step around all their applications.
  if (changeKind != FC_BORDER_SPEC) SaveUndoSnapshot(&work, UNDO_FORMAT, kind);
  const Change change{changeKind, value, first, last};
  int result = 0;
  switch (kind) {
    case SEL_ROWS: result = ChangeRows(work.top, work.bottom, change); break;
    case SEL_COLUMNS: result = ChangeColumns(work.left, work.right, change); break;
    case SEL_CELLS: result = ChangeCells(work, change); break;
    default: result = ChangeTable(change); break;
  }
  // Redrawing does not depend on the result, since a failed change may have altered part of the
  // range.
  if (sheetWindow != 0 && IsWindow(sheetWindow)) InvalidateRect(sheetWindow, nullptr, TRUE);
  return static_cast<std::int16_t>(result != 0 ? 1 : 0);
}

int ApplySelectionBorders(const BorderDescription* description) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || description == nullptr) return 0;
  table->dataChanged = 1;
  SaveUndoSnapshot(&table->selection, UNDO_FORMAT, table->selectionKind);
  BorderApplication applications[4];
  // The plan must fit the four slots of the array. The snapshot above covers the whole selection,
  // so the planned applications are undone together.
  const int count = PlanSelectionBorders(&table->selection, table->selectionKind, description,
                                         describe.selectionOutlined, applications);
  int result = 1;
  for (int i = 0; i < count; ++i) {
    // The change writes into its description: each application has its own copy.
    BorderDescription copy = applications[i].description;
    if (ApplyAttributeToRange(table->gridWindow, &applications[i].range, table->selectionKind,
                              reinterpret_cast<LPARAM>(&copy), FC_BORDER_SPEC, 0, 0) == 0) {
      result = 0;
    }
  }
  return result;
}

int ApplyShadingToSelection(DWORD fillId, WORD pattern, COLORREF background, COLORREF foreground) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || table->editing != 0) return 0;
  FillDescription fill{fillId, pattern, background, foreground};
  ApplyAttributeToRange(table->gridWindow, &table->selection, table->selectionKind,
                        reinterpret_cast<LPARAM>(&fill), FC_SHADING, 0, 0);
  return 1;
}
