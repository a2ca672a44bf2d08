// Row and column operations on currentTable's cell store (core/cells.h): inserting and deleting
// rows and columns (renumbering the keys that follow and moving cells between band heaps),
// formats of whole rows and columns, clearing by the Clear and Cut Options, resetting records to
// their defaults, deleting and swapping cells, widths, heights and their sums.
//
// These move and free records only. After an insertion or deletion the caller adjusts the
// references of every formula (AdjustFormulaRefs, formula/refadjust.h), marks the table changed
// and repaints. Deleted cells leave through FreeCell; values moved or converted here are stored
// through SetCellValue.
//
// Every operation leaves the directories sorted and their key lists consistent, every cell record
// in the band heap of its row key, and lastUsedColumn at least every column key in use
// (CheckCellStore). Rows and columns are 1-based unless a name says "key". None of them may run
// while a caller's walk of the same kind (rows, columns, cells) is live.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/cellrange.h"
#include "core/cells.h"
#include "platform/types.h"


// ---- inserting and deleting ------------------------------------------------------------------

// Opens `count` empty rows before `row`. 0 (nothing changed) when the used rows would pass row
// 16384 or row - 1 > 16384 - count, or when the cell index cannot follow; else 1.
int InsertRows(std::int16_t row, std::int16_t count);
// Opens `count` empty columns before `column`. 0 when the used columns would pass 256 or
// column > 256 - count (so never at column 256), or when the cell index cannot follow; else 1.
int InsertColumns(std::int16_t column, std::int16_t count);
// Removes rows first..last with their cells and moves the rows below up. 0 when first lies below
// the last used row (nothing changes), else 1.
int DeleteRows(std::int16_t first, std::int16_t last);
// Removes columns first..last (limited to the used columns) with their records and cells and
// moves the columns to the right left.
void DeleteColumns(std::int16_t first, std::int16_t last);
// Adds delta to every row key >= start, moving the cells of rows that change band; the cell
// index follows. 1, or 0 (nothing changed) when the index cannot get the pages the rows move to.
int ShiftRows(std::int16_t startKey, std::int16_t delta);
// Adds delta to every column key >= start in the column directory and in every row (for delta <
// 0 the columns start + delta .. start - 1 are removed first); the cell index follows. 1, or 0
// (nothing changed) when the index cannot get room for the moved cells.
int ShiftColumns(std::int16_t startKey, std::int16_t delta);
// Moves every cell of a renumbered row from the band heap of its old key to that of its key.
void MoveRowToBandHeaps(RowRecord* row, std::int16_t oldKey);

// ---- formats of whole rows and columns -------------------------------------------------------

// ChangeFormat of `kind` with value and characters first..last on the row's (column's) format;
// a row without format first materialises the cells where it meets formatted columns. 1, or 0
// when no record could be made or the change failed.
int SetRowAttribute(std::int16_t row, LPARAM value, std::int16_t first, std::int16_t last, WORD kind);
int SetColumnAttribute(std::int16_t column, LPARAM value, std::int16_t first, std::int16_t last, WORD kind);
// Gives the row (column) the format id (one reference added, the old one released). 1 or 0.
int SetRowFormat(std::int16_t row, CellFormatId id);
int SetColumnFormat(std::int16_t column, CellFormatId id);

// ---- clearing (useOptions 0: values only; 1: by engineSettings.clearCutOptions) --------------

// Clears whole rows. Values only clears the values of the cells that exist and creates nothing;
// with the options a row's own format loses the chosen groups, a row without one has the cells
// where it meets formatted columns made first, and every cell is cleared by the options. 0 when
// first or last is below 1, else 1.
int ClearRows(std::int16_t first, std::int16_t last, int useOptions);
int ClearColumns(std::int16_t first, std::int16_t last, int useOptions);
// Clears a range (limited to the used area); with the options the cells where the range meets
// formatted rows and columns are made first. 1.
int ClearRange(const CellRange* range, int useOptions);
// Clears the stored cells of a range: values only, or formats and values by the options.
void ClearRangeCells(const CellRange* range, int useOptions);
// Clears one cell's value by the options: text when Text is set, a number when Values is set, a
// formula when Formulas and Values are set, a formula becomes its cached result when Formulas is
// set and Values not, and stays when Formulas is not set.
void ClearCellByOptions(std::int16_t row, CellRecord* cell);

// ---- resetting and deleting ------------------------------------------------------------------

// Drops the formats of the row records in first..last; with deleteCells also their cells, and a
// row left at the default height leaves the directory.
void ResetRows(std::int16_t first, std::int16_t last, int deleteCells);
// Drops the formats of the column records in first..last (limited to the used columns + 1); a
// column at the default width leaves the directory. With deleteCells, DeleteCells of the columns.
void ResetColumns(std::int16_t first, std::int16_t last, int deleteCells);
// Deletes the stored cells (values and formats) of the range.
void DeleteCells(std::int16_t firstColumn, std::int16_t firstRow, std::int16_t lastColumn, std::int16_t lastRow);

// ---- copying and swapping --------------------------------------------------------------------

// The target row (column) gets the format of the source's record and of each of its cells with
// a format; records and cells are made where needed.
void CopyRowFormats(std::int16_t source, std::int16_t target);
void CopyColumnFormats(std::int16_t source, std::int16_t target);
// Exchanges the values of two cells (through SetCellValue, so formulas follow their cells on the
// recalculation list), and their format ids with withFormats. Two missing cells: nothing. 1, or 0
// when a cell or a value could not be stored.
int SwapCells(std::int16_t column1, std::int16_t row1, std::int16_t column2, std::int16_t row2, bool withFormats);

// ---- sizes -----------------------------------------------------------------------------------

// Stores width (twips) and its pixel-rounded copy (a record is made even for the default). 1, or
// 0 when no record could be made.
int SetColumnWidth(std::int16_t column, WORD twips);
// Stores height and its pixel-rounded copy (displayHeight, 0 for a hidden row); a record is made
// only for a height other than the default. With a record the result is its display height (1
// for a hidden row, whose display height is 0); 1 for the default height on a row without record,
// which stores nothing; 0 when no record could be made.
int SetRowHeight(std::int16_t row, WORD twips);

// The offset of the far edge of `to` from the near edge of `from`: the sum over from..to, or for
// to < from minus the sum over to + 1 .. from - 1. Rows and columns without record count the
// default.
std::int32_t SumRowHeightsTwips(std::int16_t from, std::int16_t to);
std::int32_t SumColumnWidthsTwips(std::int16_t from, std::int16_t to);
// The same in display units; while lifecycle.printRendering is set every size is rounded to the
// paint target's pixels.
std::int32_t SumRowHeights(std::int16_t from, std::int16_t to);
std::int32_t SumColumnWidths(std::int16_t from, std::int16_t to);
