// Row and column operations (core/rowcol.h).
#include "core/rowcol.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/formularecord.h"
#include "core/keylist.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/settings.h"
#include "core/subheap.h"
#include "core/table.h"

namespace {

// Inserts, deletes, shifts, formats, clears, copies and measures rows and columns of the current
// table. Callers mostly pass numbers counted from 1, while the row, column and cell lists are
// ordered by keys one lower, so conversions by one run through the code; ShiftRows and
// ShiftColumns take keys directly. Inserting and deleting end in those two, which reserve room in
// the cell index before they move a key. Formats are shared by id and counted, so an id stored in
// a record has to go through SetFormatId or ChangeFormat, or be swapped between two holders.
TableRecord* Table() { return tables.currentTable; }

RowRecord* AsRow(KeyListNode* node) { return reinterpret_cast<RowRecord*>(node); }
ColumnRecord* AsColumn(KeyListNode* node) { return reinterpret_cast<ColumnRecord*>(node); }
CellRecord* AsCell(KeyListNode* node) { return reinterpret_cast<CellRecord*>(node); }

std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }
int BandOf(int rowKey) { return rowKey / ROWS_PER_BAND; }

// An empty directory is marked by lowKey above highKey, so both a missing and an empty one count
// as no rows.
bool HasRows(const TableRecord* table) {
  return table->rowIndex != nullptr && table->rowIndex->lowKey <= table->rowIndex->highKey;
}
// The highest used row key, 0 when there is none.
int HighRowKey(const TableRecord* table) { return HasRows(table) ? table->rowIndex->highKey : 0; }

// Releases and frees a row record that has been taken out of the directory.
void FreeRowRecord(RowRecord* row) {
  TableRecord* table = Table();
  // The cells and the format reference are reached through the record, so they go first and the
  // record's own block last.
  FreeRowCells(row);
  if (row->formatId != 0) ReleaseFormat(row->formatId);
  FreeHeapBlock(table->recordHeap, row);
}

// Replaces the id in a record and keeps the reference counts right. Id 0 means no format and is
// not counted; an equal id returns early, so the count does not change.
void SetFormatId(CellFormatId* slot, CellFormatId id) {
  if (*slot == id) return;
  if (id != 0) AddRefFormat(id);
  if (*slot != 0) ReleaseFormat(*slot);
  *slot = id;
}

const ClearCutOptions& Options() { return engineSettings.clearCutOptions; }

}  // namespace

// ---- inserting and deleting ----------------------------------------------------------------------

int InsertRows(std::int16_t row, std::int16_t count) {
  TableRecord* table = Table();
  if (count < 1) return 0;
  const int h = HighRowKey(table);
  // h is a key, so the last row may move to key MAX_ROWS - 1 at most. With 16384 rows and a count
  // of 3, a last key of 16381 is refused because it would become 16384, while 16380 still fits.
  if (h >= MAX_ROWS - count || row - 1 > MAX_ROWS - count) return 0;
  // No used row lies at or after the insertion point, so there is nothing to move and the
  // insertion counts as done.
  if (row - 1 > h) return 1;
  return ShiftRows(S16(row - 1), count);
}

int InsertColumns(std::int16_t column, std::int16_t count) {
  TableRecord* table = Table();
  if (count < 1) return 0;
  // lastUsedColumn is a key. With 256 columns and a count of 1, a last key of 255 gives 256 > 255
  // and is refused; used columns are not pushed off the sheet.
  if (table->lastUsedColumn + 1 > MAX_COLUMNS - count || column > MAX_COLUMNS - count) return 0;
  if (column - 1 > table->lastUsedColumn + 1) return 1;
  return ShiftColumns(S16(column - 1), count);
}

int DeleteRows(std::int16_t first, std::int16_t last) {
  TableRecord* table = Table();
  const int a = first - 1;
  const int b = last - 1;
  const int h = HighRowKey(table);
  if (a > h || b < a) return 0;
  if (HasRows(table)) {
    // The range is cut to the keys in use; when nothing of it remains, low passes high and the
    // removal is skipped.
    const int low = std::max<int>(a, table->rowIndex->lowKey);
    const int high = std::min(b, h);
    KeyListNode* node = low <= high ? FindKeyInRange(table->rowIndex, S16(low), S16(high)) : nullptr;
    while (node != nullptr && node->key <= high) {
      // The successor is read first, because the node is freed in the next statement.
      KeyListNode* next = node->next;
      FreeRowRecord(AsRow(RemoveKey(table->rowIndex, node->key)));
      node = next;
    }
  }
  // Closes the gap after the rows are freed. Deleting rows 3 to 5 gives a = 2 and b = 4, so keys
  // from 5 on shift by -3 and row 6 becomes row 3. With b at or past the last used key no row
  // follows.
  if (b < h) ShiftRows(S16(b + 1), S16(-(b - a + 1)));
  return 1;
}

void DeleteColumns(std::int16_t first, std::int16_t last) {
  TableRecord* table = Table();
  const int a = std::max<int>(first - 1, table->firstUsedColumn);
  const int b = std::min<int>(last - 1, table->lastUsedColumn);
  if (a > b) return;
  const int n = b - a + 1;
  // ShiftColumns itself drops the keys that a negative shift covers. For a = 2 and b = 4 it gets
  // start key 5 and delta -3, removes keys 2 to 4 and moves the rest down.
  ShiftColumns(S16(b + 1), S16(-n));
  // ShiftColumns can only raise this mark, so it is lowered here by the deleted count. The column
  // directory may then raise it again, since a column with a record of its own counts as used.
  table->lastUsedColumn = S16(std::max(0, table->lastUsedColumn - n));
  if (table->columnIndex != nullptr && table->columnIndex->lowKey <= table->columnIndex->highKey)
    table->lastUsedColumn = std::max(table->lastUsedColumn, table->columnIndex->highKey);
}

// Call this after the row has its new key: the old band comes from oldKey, the new one from the
// record. A move from key 300 to key 200 goes from band 1 to band 0. Nothing moves when either
// heap is 0 or both are the same.
void MoveRowToBandHeaps(RowRecord* row, std::int16_t oldKey) {
  if (row->cells == nullptr) return;
  const WORD from = GetCellHeap(0, oldKey, false);
  const WORD to = GetCellHeap(0, RowKeyOf(row), false);
  if (from == 0 || to == 0 || from == to) return;
  MoveRowCellsToHeap(row, from, to);
}

namespace {

// The band heaps are interchangeable (same id, same owner). Before a shift moves any cell, each
// band of the new layout is handed the heap that already holds most of the cells it will hold:
// a band keeping rows that do not shift keeps its own heap, any other band takes the heap of the
// band whose rows the shift carries onto most of it, and the heaps left over fill the bands
// left over. Only the rows that then sit in another band's heap move their cells, a small share
// of the shifted rows for any delta. Planned before the keys shift.
struct BandPlan {
  // Heaps by band number: `before` as the table has them now, `after` as the shifted layout will
  // use them. ShiftRows needs both, one to find a row's cells and the other to place them.
  WORD before[BAND_HEAP_COUNT] = {};
  WORD after[BAND_HEAP_COUNT] = {};
};

BandPlan PlanBandHeaps(TableRecord* table, int startKey, int delta) {
  BandPlan plan;
  std::copy_n(table->cellHeaps, BAND_HEAP_COUNT, plan.before);
  // The band offset that most of a band's rows take: delta / 256 rounded to the nearest.
  int offset = delta >= 0 ? delta / ROWS_PER_BAND : -((-delta + ROWS_PER_BAND - 1) / ROWS_PER_BAND);
  // The division above rounds down for negative deltas too, so the remainder here is 0 to 255. A
  // delta of 200 gives 0 and is raised to 1; -100 gives -1 with remainder 156 and becomes 0; -200
  // stays at -1.
  if (delta - offset * ROWS_PER_BAND > ROWS_PER_BAND / 2) ++offset;
  bool taken[BAND_HEAP_COUNT] = {};  // by old band
  bool given[BAND_HEAP_COUNT] = {};  // by new band
  // First pass: a band with at least one row before startKey keeps its heap, because those rows
  // stay where they are. With start key 300 band 0 is searched over 0 to 255 and band 1 over 256
  // to 299.
  for (int band = 0; band < BAND_HEAP_COUNT && band * ROWS_PER_BAND < startKey; ++band) {
    const int high = std::min(band * ROWS_PER_BAND + ROWS_PER_BAND, startKey) - 1;
    if (FindKeyInRange(table->rowIndex, S16(band * ROWS_PER_BAND), S16(high)) == nullptr) continue;
    plan.after[band] = plan.before[band];
    taken[band] = given[band] = true;
  }
  // Second pass: a band takes the heap of the band its rows come from, so with offset 1 band 3
  // takes the heap of band 2. A source outside the table or already taken leaves the band to the
  // last pass.
  for (int band = 0; band < BAND_HEAP_COUNT; ++band) {
    const int source = band - offset;
    if (given[band] || source < 0 || source >= BAND_HEAP_COUNT || taken[source]) continue;
    plan.after[band] = plan.before[source];
    taken[source] = given[band] = true;
  }
  // Last pass: the remaining heaps go to the remaining bands in order. Both flags are set in
  // pairs, so as many sources are free as bands are open, and the inner search cannot run past the
  // end. The result is a permutation: no heap is lost or used twice.
  int source = 0;
  for (int band = 0; band < BAND_HEAP_COUNT; ++band) {
    if (given[band]) continue;
    while (taken[source]) ++source;
    plan.after[band] = plan.before[source];
    taken[source] = true;
  }
  return plan;
}

}  // namespace

// Moves the keys from startKey on by delta and then the cells whose band heap changed. It frees no
// rows, so for a negative delta the caller must first empty the keys that will be covered, as
// DeleteRows does.
int ShiftRows(std::int16_t startKey, std::int16_t delta) {
  TableRecord* table = Table();
  if (!HasRows(table) || delta == 0) return 1;
  const int oldLast = table->rowIndex->highKey;
  // Reserving comes before any key or heap changes, so a failure can be returned with the rows
  // still in place.
  if (ReserveCellIndexShift(startKey, delta) == 0) return 0;
  const bool banded = table->cellHeaps != nullptr;
  const BandPlan plan = banded ? PlanBandHeaps(table, startKey, delta) : BandPlan{};
  KeyListNode* first = ShiftKeys(table->rowIndex, startKey, delta);
  if (first == nullptr) return 1;
  ShiftCellIndexRows(startKey, delta);
  // The returned node already carries its new key, so the old one is worked out backwards.
  const int oldFirst = first->key - delta;
  const int band = BandOf(oldFirst);
  // When the first and last shifted rows are in one band both before and after, no row changes
  // heap and the plan is dropped. Keys 10 to 20 moved by 5 end here.
  if (BandOf(first->key) == band && BandOf(oldLast) == band && BandOf(oldLast + delta) == band) return 1;
  if (!banded) return 1;
  // The new layout is installed before the loop, which asks GetCellHeap for the destination but
  // takes the source from plan.before.
  std::copy_n(plan.after, BAND_HEAP_COUNT, table->cellHeaps);
  // Starting at the first shifted row is enough: a band holding rows before startKey kept its heap
  // in the plan, so those rows need no move.
  for (KeyListNode* node = first; node != nullptr; node = node->next) {
    RowRecord* row = AsRow(node);
    if (row->cells == nullptr || node->key < 0 || node->key >= MAX_ROWS) continue;
    const WORD from = plan.before[BandOf(node->key - delta)];
    const WORD to = GetCellHeap(0, node->key, false);
    if (from != 0 && to != 0 && from != to) MoveRowCellsToHeap(row, from, to);
  }
  return 1;
}

// Moves column records and the cells of each row from startKey on. Unlike ShiftRows, it also
// deletes what a negative delta would cover.
int ShiftColumns(std::int16_t startKey, std::int16_t delta) {
  TableRecord* table = Table();
  if (delta == 0) return 1;
  if (ReserveCellIndexColumns(delta) == 0) return 0;
  // Start key 5 with delta -3 removes keys 2 to 4. For a positive delta the low end passes the
  // high end, so the range is empty.
  const int removedLow = std::max(0, startKey + delta);
  const int removedHigh = startKey - 1;
  if (delta < 0 && table->columnIndex != nullptr && removedLow <= removedHigh) {
    KeyListNode* node = FindKeyInRange(table->columnIndex, S16(removedLow), S16(removedHigh));
    while (node != nullptr && node->key <= removedHigh) {
      KeyListNode* next = node->next;
      ColumnRecord* column = AsColumn(RemoveKey(table->columnIndex, node->key));
      if (column->formatId != 0) ReleaseFormat(column->formatId);
      FreeHeapBlock(table->recordHeap, column);
      node = next;
    }
  }
  if (table->columnIndex != nullptr) ShiftKeys(table->columnIndex, startKey, delta);
  if (HasRows(table)) {
    KeyListNode* node = FindKeyInRange(table->rowIndex, table->rowIndex->lowKey, table->rowIndex->highKey);
    while (node != nullptr) {
      KeyListNode* next = node->next;  // the row may leave the directory below
      RowRecord* row = AsRow(node);
      if (row->cells != nullptr && delta < 0 && row->cells->highKey >= removedLow) {
        // A result of 0 ends the work on this row; the record must not be touched again.
        if (DeleteRowCells(row, S16(removedLow), S16(removedHigh)) == 0) row = nullptr;
      } else if (row->cells != nullptr && delta < 0) {
        row = nullptr;  // every cell lies before the shifted columns
      }
      if (row != nullptr && row->cells != nullptr) {
        ShiftKeys(row->cells, startKey, delta);
        ReindexRowCells(row);
        // The marks are only widened here; lowering them after a deletion is left to
        // DeleteColumns.
        table->firstUsedColumn = std::min(table->firstUsedColumn, row->cells->lowKey);
        table->lastUsedColumn = std::max(table->lastUsedColumn, row->cells->highKey);
      }
      node = next;
    }
  }
  if (table->columnIndex != nullptr && table->columnIndex->lowKey <= table->columnIndex->highKey)
    table->lastUsedColumn = std::max(table->lastUsedColumn, table->columnIndex->highKey);
  return 1;
}

// ---- formats of whole rows and columns -----------------------------------------------------------

int SetRowAttribute(std::int16_t row, LPARAM value, std::int16_t first, std::int16_t last, WORD kind) {
  RowRecord* record = FindRow(S16(row - 1), true);
  if (record == nullptr) return 0;
  // This has to come before ChangeFormat, which can make formatId non-zero and so spoil the test.
  // A row that already has a format skips the step.
  if (record->formatId == 0) MaterializeRowIntersections(record, row, 1, MAX_COLUMNS);
  // ChangeFormat works with a cache, which is reset before each separate run of format changes.
  ResetFormatChangeCache();
  return ChangeFormat(&record->formatId, kind, value, first, last);
}

int SetColumnAttribute(std::int16_t column, LPARAM value, std::int16_t first, std::int16_t last, WORD kind) {
  ColumnRecord* record = FindColumn(S16(column - 1), true);
  if (record == nullptr) return 0;
  if (record->formatId == 0) MaterializeColumnIntersections(column, 1, MAX_ROWS);
  ResetFormatChangeCache();
  return ChangeFormat(&record->formatId, kind, value, first, last);
}

int SetRowFormat(std::int16_t row, CellFormatId id) {
  RowRecord* record = FindRow(S16(row - 1), true);
  if (record == nullptr) return 0;
  // Setting id 0 takes the format away, so the step for a newly formatted row is not needed then.
  if (record->formatId == 0 && id != 0) MaterializeRowIntersections(record, row, 1, MAX_COLUMNS);
  SetFormatId(&record->formatId, id);
  return 1;
}

int SetColumnFormat(std::int16_t column, CellFormatId id) {
  ColumnRecord* record = FindColumn(S16(column - 1), true);
  if (record == nullptr) return 0;
  if (record->formatId == 0 && id != 0) MaterializeColumnIntersections(column, 1, MAX_ROWS);
  SetFormatId(&record->formatId, id);
  return 1;
}

// ---- clearing ------------------------------------------------------------------------------------

void ClearCellByOptions(std::int16_t row, CellRecord* cell) {
  if (cell->value == nullptr) return;
  const ClearCutOptions& options = Options();
  const std::int16_t column = S16(ColumnKeyOf(cell) + 1);
  // The first byte of the value block is its kind; the payload starts at the byte after it.
  switch (cell->value[0]) {
    case VALUE_TEXT:
      if (options.remove[CC_TEXT] != 0) SetCellValue(column, row, VALUE_EMPTY, nullptr);
      return;
    case VALUE_NUMBER:
      if (options.remove[CC_VALUES] != 0) SetCellValue(column, row, VALUE_EMPTY, nullptr);
      return;
    case VALUE_FORMULA: {
      // Without CC_FORMULAS the formula stays whole, even when CC_VALUES is set. With both set the
      // cell is emptied; with CC_FORMULAS alone the formula is replaced by its last result.
      if (options.remove[CC_FORMULAS] == 0) return;
      if (options.remove[CC_VALUES] != 0) {
        SetCellValue(column, row, VALUE_EMPTY, nullptr);
        return;
      }
      // A text result becomes a text value; any other, an error included, the number cached with it.
      const BYTE* record = cell->value + 1;
      const bool error = FormulaResultError(record) != FE_NONE;
      if (!error && FormulaResultIsText(record)) {
        const char* cached = FormulaCachedText(record);
        // The text is copied out first, because the cached string belongs to the formula record
        // that SetCellValue is about to replace. The extra byte is the NUL.
        const std::vector<char> text(cached, cached + std::strlen(cached) + 1);
        SetCellValue(column, row, VALUE_TEXT, text.data());
      } else {
        // A text result gets here only together with an error, and has no cached number to take,
        // so 0 is stored.
        const double number = FormulaResultIsText(record) ? 0.0 : FormulaCachedNumber(record);
        SetCellValue(column, row, VALUE_NUMBER, &number);
      }
      return;
    }
    default:
      return;
  }
}

void ClearRangeCells(const CellRange* range, int useOptions) {
  ResetFormatChangeCache();
  for (CellRecord* cell = FirstCellInRange(range); cell != nullptr; cell = NextCellInRange(cell)) {
    // The row comes from the walk, since the code takes only the column from the cell record.
    const std::int16_t row = CurrentIterationRow();
    if (useOptions != 0) {
      ChangeFormat(&cell->formatId, FC_CLEAR_SELECTED, 0, 0, 0);
      ClearCellByOptions(row, cell);
    } else if (cell->value != nullptr) {
      SetCellValue(S16(ColumnKeyOf(cell) + 1), row, VALUE_EMPTY, nullptr);
    }
  }
}

int ClearRows(std::int16_t first, std::int16_t last, int useOptions) {
  if (first < 1 || last < 1) return 0;
  ResetFormatChangeCache();
  // Formats of whole rows are handled here because the walk in ClearRangeCells reaches cell
  // records only. A row without a format, or without a record, takes the second branch.
  if (useOptions != 0) {
    for (int row = first; row <= last; ++row) {
      RowRecord* record = FindRow(S16(row - 1), false);
      if (record != nullptr && record->formatId != 0) {
        ChangeFormat(&record->formatId, FC_CLEAR_SELECTED, 0, 0, 0);
      } else {
        MaterializeRowIntersections(record, S16(row), 1, MAX_COLUMNS);
      }
    }
  }
  const CellRange range{1, first, MAX_COLUMNS, last};
  ClearRangeCells(&range, useOptions);
  return 1;
}

int ClearColumns(std::int16_t first, std::int16_t last, int useOptions) {
  if (first < 1 || last < 1) return 0;
  // Cut to the last used column, so clearing up to column 256 does not visit unused ones. If
  // `first` lies beyond it, the loop below does not run.
  last = std::min<std::int16_t>(last, S16(Table()->lastUsedColumn + 1));
  ResetFormatChangeCache();
  if (useOptions != 0) {
    for (int column = first; column <= last; ++column) {
      ColumnRecord* record = FindColumn(S16(column - 1), false);
      if (record != nullptr && record->formatId != 0) {
        ChangeFormat(&record->formatId, FC_CLEAR_SELECTED, 0, 0, 0);
      } else {
        MaterializeColumnIntersections(S16(column), 1, MAX_ROWS);
      }
    }
  }
  const CellRange range{first, 1, last, MAX_ROWS};
  ClearRangeCells(&range, useOptions);
  return 1;
}

int ClearRange(const CellRange* range, int useOptions) {
  // A copy is cut to the used area, so the caller's range stays as it was and a range down to the
  // last row of the sheet does not loop over thousands of unused rows.
  CellRange r = *range;
  r.right = std::min<std::int16_t>(r.right, S16(Table()->lastUsedColumn + 1));
  r.bottom = std::min<std::int16_t>(r.bottom, S16(GetLastUsedRow() + 1));
  if (useOptions != 0) {
    // Unlike ClearRows and ClearColumns, this leaves the formats of the row and column records
    // unchanged, since they also apply outside the range. Only cell formats are changed, by the
    // walk that follows.
    for (int row = r.top; row <= r.bottom; ++row) MaterializeRowIntersections(nullptr, S16(row), r.left, r.right);
    for (int column = r.left; column <= r.right; ++column) MaterializeColumnIntersections(S16(column), r.top, r.bottom);
  }
  ClearRangeCells(&r, useOptions);
  return 1;
}

// ---- resetting and deleting ----------------------------------------------------------------------

void ResetRows(std::int16_t first, std::int16_t last, int deleteCells) {
  TableRecord* table = Table();
  RowRecord* row = FirstRowInRange(first, last);
  while (row != nullptr) {
    // The next row is fetched before this one can be freed.
    RowRecord* next = NextRowInRange(row);
    SetFormatId(&row->formatId, 0);
    if (deleteCells != 0) {
      FreeRowCells(row);
      // A row with a height of its own keeps its record, or the height would be lost. At the
      // default height nothing is left to remember, so the record is removed and freed.
      if (row->height == table->defaultRowHeight) {
        RemoveKey(table->rowIndex, RowKeyOf(row));
        FreeHeapBlock(table->recordHeap, row);
      }
    }
    row = next;
  }
}

void ResetColumns(std::int16_t first, std::int16_t last, int deleteCells) {
  TableRecord* table = Table();
  last = std::min<std::int16_t>(last, S16(table->lastUsedColumn + 1));
  ColumnRecord* column = FirstColumnInRange(first, last);
  while (column != nullptr) {
    ColumnRecord* next = NextColumnInRange(column);
    SetFormatId(&column->formatId, 0);
    // A column record left with neither format nor special width holds nothing, so it goes whether
    // or not the cells are deleted.
    if (column->width == table->defaultColumnWidth) {
      RemoveKey(table->columnIndex, ColumnKeyOf(column));
      FreeHeapBlock(table->recordHeap, column);
    }
    column = next;
  }
  // Cells hang on the rows, not on the columns, so they are deleted by a separate walk over all
  // rows.
  if (deleteCells != 0) DeleteCells(first, 1, last, MAX_ROWS);
}

void DeleteCells(std::int16_t firstColumn, std::int16_t firstRow, std::int16_t lastColumn, std::int16_t lastRow) {
  RowRecord* row = FirstRowInRange(firstRow, lastRow);
  while (row != nullptr) {
    // Fetched first, because deleting the cells can take the row out of the directory.
    RowRecord* next = NextRowInRange(row);
    DeleteRowCells(row, S16(firstColumn - 1), S16(lastColumn - 1));
    row = next;
  }
}

// ---- copying and swapping ------------------------------------------------------------------------

void CopyColumnFormats(std::int16_t source, std::int16_t target) {
  TableRecord* table = Table();
  if (HasRows(table)) {
    for (RowRecord* row = FirstRowInRange(1, MAX_ROWS); row != nullptr; row = NextRowInRange(row)) {
      CellRecord* cell = row->cells != nullptr ? FindRowCell(row, S16(source - 1)) : nullptr;
      // Source cells without a format are skipped, so the target cell in that row keeps whatever
      // format it has.
      if (cell == nullptr || cell->formatId == 0) continue;
      const CellFormatId id = cell->formatId;
      CellRecord* copy = FindCell(target, S16(RowKeyOf(row) + 1), true);
      // The target shares the same format id with one more reference; the format itself is not
      // duplicated.
      if (copy != nullptr) SetFormatId(&copy->formatId, id);
    }
  }
  // The format of the column as a whole is separate from those of its cells and is copied after
  // them. Without one in the source, the target's column format stays.
  ColumnRecord* column = FindColumn(S16(source - 1), false);
  if (column != nullptr && column->formatId != 0) {
    const CellFormatId id = column->formatId;
    ColumnRecord* copy = FindColumn(S16(target - 1), true);
    if (copy != nullptr) SetFormatId(&copy->formatId, id);
  }
}

void CopyRowFormats(std::int16_t source, std::int16_t target) {
  RowRecord* row = FindRow(S16(source - 1), false);
  if (row == nullptr) return;
  if (row->formatId != 0) {
    const CellFormatId id = row->formatId;
    RowRecord* copy = FindRow(S16(target - 1), true);
    if (copy != nullptr) SetFormatId(&copy->formatId, id);
  }
  if (row->cells == nullptr) return;
  for (KeyListNode* node = FindKeyInRange(row->cells, 0, MAX_COLUMNS - 1); node != nullptr; node = node->next) {
    const CellRecord* cell = AsCell(node);
    if (cell->formatId == 0) continue;
    // Target cells are made where missing, so a format can be copied to an empty place.
    CellRecord* copy = FindCell(S16(cell->link.key + 1), target, true);
    if (copy != nullptr) SetFormatId(&copy->formatId, cell->formatId);
  }
}

int SwapCells(std::int16_t column1, std::int16_t row1, std::int16_t column2, std::int16_t row2, bool withFormats) {
  CellRecord* cell1 = FindCell(column1, row1, false);
  // The second cell is created only when the first exists; two missing cells therefore stay
  // missing, and the swap succeeds with nothing to do.
  CellRecord* cell2 = FindCell(column2, row2, cell1 != nullptr);
  if (cell1 == nullptr && cell2 == nullptr) return 1;
  // Whole copies of both value blocks: a formula with a long text result passes 255 bytes.
  auto copyOf = [](const CellRecord* cell, BYTE* kind) {
    std::vector<BYTE> data;
    *kind = VALUE_EMPTY;
    if (cell == nullptr || cell->value == nullptr) return data;
    *kind = cell->value[0];
    const BYTE* block = cell->value + 1;
    std::size_t length = 0;
    // The length depends on the kind: a text counts its NUL, a number is one double, and a formula
    // block reports its own length. Other kinds leave it at 0, and the empty copy is later passed
    // as null.
    if (*kind == VALUE_TEXT) length = std::strlen(reinterpret_cast<const char*>(block)) + 1;
    else if (*kind == VALUE_NUMBER) length = sizeof(double);
    else if (*kind == VALUE_FORMULA) length = static_cast<std::size_t>(FormulaBlockLength(block));
    data.assign(block, block + length);
    return data;
  };
  BYTE kind1 = VALUE_EMPTY;
  BYTE kind2 = VALUE_EMPTY;
  // Both copies must exist before the first SetCellValue, which overwrites one of the two values.
  const std::vector<BYTE> value1 = copyOf(cell1, &kind1);
  const std::vector<BYTE> value2 = copyOf(cell2, &kind2);
  int result = 1;
  if (SetCellValue(column1, row1, kind2, value2.empty() ? nullptr : value2.data()) == 0) result = 0;
  if (result != 0 && SetCellValue(column2, row2, kind1, value1.empty() ? nullptr : value1.data()) == 0) result = 0;
  if (withFormats && result != 0) {
    // The cells are looked up again after the values were set, and made if missing, because the
    // format swap needs a record on both sides.
    cell1 = FindCell(column1, row1, true);
    cell2 = FindCell(column2, row2, true);
    if (cell1 == nullptr || cell2 == nullptr) return 0;
    // Swapping leaves the number of holders of each format the same, so no reference is added or
    // released.
    std::swap(cell1->formatId, cell2->formatId);
  }
  return result;
}

// ---- sizes ---------------------------------------------------------------------------------------

int SetColumnWidth(std::int16_t column, WORD twips) {
  ColumnRecord* record = FindColumn(S16(column - 1), true);
  if (record == nullptr) return 0;
  record->width = twips;
  // The exact width is kept for twips sums and the rounded one for the screen. At 96 pixels per
  // inch a pixel is 15 twips, so the display width is a multiple of 15.
  record->displayWidth = static_cast<WORD>(RoundWidthToPixels(static_cast<std::int16_t>(twips)));
  return 1;
}

int SetRowHeight(std::int16_t row, WORD twips) {
  TableRecord* table = Table();
  // A record is made only for a height other than the default. A row without a record already has
  // the default height, so that case returns 1; for any other height a null record is a failure.
  RowRecord* record = FindRow(S16(row - 1), twips != table->defaultRowHeight);
  if (record == nullptr) return twips == table->defaultRowHeight ? 1 : 0;
  record->height = twips;
  record->displayHeight = static_cast<WORD>(RoundHeightToPixels(static_cast<std::int16_t>(twips)));
  // A hidden row (display height 0) is a success too.
  return record->displayHeight != 0 ? record->displayHeight : 1;
}

namespace {

// The sum over from..to (from <= to) of `size` for each record and `fallback` for each missing
// one; `first` and `next` walk the records of a range with a cursor of their own, so that a sum
// may be taken inside another walk.
template <typename Record, typename Size>
std::int32_t SumSizes(int from, int to, std::int32_t fallback, Record* (*first)(CellWalk*, std::int16_t, std::int16_t),
                      Record* (*next)(CellWalk*, Record*), Size size) {
  std::int32_t total = 0;
  // Starts as the number of positions and loses one per record found; what remains gets the
  // fallback. For rows 3 to 7 with two records of 300 and 600 and a default of 255, the sum is 900
  // + 3 * 255 = 1665.
  int missing = to - from + 1;
  if (missing <= 0) return 0;
  CellWalk walk;
  for (Record* record = first(&walk, S16(from), S16(to)); record != nullptr; record = next(&walk, record)) {
    total += size(record);
    --missing;
  }
  return total + missing * fallback;
}

template <typename Sum>
std::int32_t SignedSpan(int from, int to, Sum sum) {
  // A forward span includes both ends; a backward one is negative and excludes both. From 5 to 2
  // gives minus the sum of 3 and 4, and from 5 to 4 gives 0, because SumSizes returns 0 for an
  // empty range.
  return from <= to ? sum(from, to) : -sum(to + 1, from - 1);
}

std::int32_t RowHeights(int from, int to, bool display) {
  TableRecord* table = Table();
  const bool print = display && lifecycle.printRendering != 0;
  auto height = [&](WORD twips, WORD shown) -> std::int32_t {
    if (!display) return twips;
    // Each height is rounded before it is added, which can differ from rounding the total. Where a
    // pixel is 15 twips, three rows of 20 give 3 * 15 = 45, not 60.
    if (print) return RoundHeightToTargetPixels(static_cast<std::int16_t>(twips));
    return static_cast<std::int16_t>(shown);
  };
  return SumSizes<RowRecord>(from, to, height(table->defaultRowHeight, table->defaultRowDisplayHeight),
                             FirstRowInRange, NextRowInRange,
                             [&](const RowRecord* r) { return height(r->height, r->displayHeight); });
}

std::int32_t ColumnWidths(int from, int to, bool display) {
  TableRecord* table = Table();
  const bool print = display && lifecycle.printRendering != 0;
  auto width = [&](WORD twips, WORD shown) -> std::int32_t {
    if (!display) return twips;
    // While printing, the stored display width does not apply: it was rounded to screen pixels, so
    // the exact width is rounded again for the paint target.
    if (print) return RoundWidthToTargetPixels(static_cast<std::int16_t>(twips));
    return static_cast<std::int16_t>(shown);
  };
  return SumSizes<ColumnRecord>(from, to, width(table->defaultColumnWidth, table->defaultColumnDisplayWidth),
                                FirstColumnInRange, NextColumnInRange,
                                [&](const ColumnRecord* c) { return width(c->width, c->displayWidth); });
}

}  // namespace

// The twips sums pass false for display and so do not depend on whether printing is under way.
std::int32_t SumRowHeightsTwips(std::int16_t from, std::int16_t to) {
  return SignedSpan(from, to, [](int a, int b) { return RowHeights(a, b, false); });
}
std::int32_t SumColumnWidthsTwips(std::int16_t from, std::int16_t to) {
  return SignedSpan(from, to, [](int a, int b) { return ColumnWidths(a, b, false); });
}
// The result follows lifecycle.printRendering at the time of the call, so sums to be compared must
// be taken in the same state.
std::int32_t SumRowHeights(std::int16_t from, std::int16_t to) {
  return SignedSpan(from, to, [](int a, int b) { return RowHeights(a, b, true); });
}
std::int32_t SumColumnWidths(std::int16_t from, std::int16_t to) {
  return SignedSpan(from, to, [](int a, int b) { return ColumnWidths(a, b, true); });
}
