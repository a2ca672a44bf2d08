// The cell store of currentTable: a sparse set of rows, columns and cells over the table's own
// heaps. Only a row or column with a size or a format, and only a cell with a value or a format,
// has a record. Rows and columns are 1-based at every function that takes `column`/`row` and
// 0-based keys (row key = row - 1, column key = column - 1) where a name says "key".
//
// Where records live (heaps of the TableRecord, all with the table window as owner tag):
//   recordHeap (id 0)     RowRecords, ColumnRecords, both directories, the band-heap table and the
//                         four PageBreakBitmaps
//   formatHeap (id 0)     the table's FontRunLists (cell formats)
//   recalcListHeap (id 0) RecalcList nodes (recalculation)
//   valueHeap (id 1)      ValueBlocks
//   cellIndexHeap (id 1)  the rows' cell lists (SortedKeyList headers with their buckets) and the
//                         direct index

//   cellHeaps[b] (id 1)   the CellRecords of rows 256 b + 1 .. 256 b + 256, made on first use
// Clearing or closing a table destroys these heaps; no record is freed one by one.
//
// Beside the sorted key lists, which give every ordered walk, the store keeps a direct index from
// (column, row) to the cell (table->cellIndex): a page table of rows, each row with cells holding
// slots indexed by column key, so that finding a cell (operand fetch, lookups, range walks) costs
// no search. Every insertion and deletion of a cell, every shift of rows or columns, every move of
// a row's cells between band heaps and every reset keeps it in step.
//
// ValueBlock: one valueHeap block, a kind byte and the data: VALUE_TEXT a NUL-terminated text,
// VALUE_NUMBER an 8-byte IEEE double (unaligned, read by memcpy), VALUE_FORMULA a FormulaRecord of
// FormulaBlockLength bytes. VALUE_EMPTY is never stored: a cell without value has a null value.
//
// Invariants (CheckCellStore verifies them all):
//   - rowIndex and columnIndex are well-formed key lists, and so is every row's cell list;
//   - every cell record lies in the band heap of its row key, every value block in valueHeap;
//   - a stored value block has kind 1, 2 or 3, and a text block holds its NUL;
//   - firstUsedColumn is 0 and lastUsedColumn is at least the key of every column record and
//     every cell;
//   - a CellRecord's flags use only CELL_SPILL_MASK;
//   - every cell, row and column holds format id 0 or a live entry of the table's format pool;
//   - a row has index slots exactly when it has a cell list; its slots (in cellIndexHeap) have
//     room for its highest column key, and slot k is the cell of column key k, or null.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/cellrange.h"
#include "core/formularecord.h"
#include "core/keylist.h"
#include "core/limits.h"
#include "platform/types.h"

inline constexpr BYTE VALUE_EMPTY = 0;
inline constexpr BYTE VALUE_TEXT = 1;
inline constexpr BYTE VALUE_NUMBER = 2;
inline constexpr BYTE VALUE_FORMULA = 3;

inline constexpr BYTE CELL_SPILL_MASK = 0x06;  // text-overflow state of the painter: 2, 4 or 6

inline constexpr WORD ROW_BUCKETS = 1024, ROW_BUCKET_WIDTH = 16;
inline constexpr WORD COLUMN_BUCKETS = 16, COLUMN_BUCKET_WIDTH = 16;
inline constexpr WORD CELL_BUCKETS = 16, CELL_BUCKET_WIDTH = 16;
inline constexpr int ROWS_PER_BAND = 256;
inline constexpr int DISPLAY_TEXT_SIZE = 256;  // displayTextBuffer; the renderer is told 255

// One row with cells, a format or a height.
struct RowRecord {
  KeyListNode link;          // key = row key; next row record in key order
  WORD height;               // twips; defaultRowHeight when created
  WORD displayHeight;        // height rounded to screen pixels; defaultRowDisplayHeight when created
  CellFormatId formatId;     // the whole row's format (one reference held), 0 = none
  SortedKeyList* cells;      // the row's CellRecords, null while the row has none
};

// One column with a width or a format.
struct ColumnRecord {
  KeyListNode link;          // key = column key
  WORD width;                // twips; defaultColumnWidth when created
  WORD displayWidth;         // width rounded to screen pixels
  CellFormatId formatId;     // the whole column's format (one reference held), 0 = none
};

// One stored cell.
struct CellRecord {
  KeyListNode link;          // key = column key; next cell of the row
  CellFormatId formatId;     // the cell's own format (one reference held), 0 = the default format
  BYTE flags;                // CELL_SPILL_MASK bits; the others 0
  BYTE* value;               // the ValueBlock, null = no value
};

// The direct index (TableRecord::cellIndex): CELL_INDEX_PAGES page pointers; page p holds the
// CellIndexRow pointers of row keys p * CELL_INDEX_PAGE_ROWS onwards, null for a row without
// cells. A CellIndexRow is followed by `capacity` cell pointers, slot k the cell of column key k
// or null; capacity is a power of two from CELL_INDEX_ROW_MIN to MAX_COLUMNS.
struct CellIndexRow {
  WORD capacity;
  WORD unused[3];  // keeps the slots on an 8-byte boundary
};
inline constexpr int CELL_INDEX_PAGE_ROWS = 256;
inline constexpr int CELL_INDEX_PAGES = MAX_ROWS / CELL_INDEX_PAGE_ROWS;
inline constexpr WORD CELL_INDEX_ROW_MIN = 8;

// The cell of (column key, row key) through a table's direct index (null: none); the readers that
// fetch cells one by one (the evaluator) inline it. Keys outside the table give null.
inline CellRecord* IndexedCellAt(const void* cellIndex, int columnKey, int rowKey) {
  if (cellIndex == nullptr || static_cast<unsigned>(rowKey) >= static_cast<unsigned>(MAX_ROWS) ||
      static_cast<unsigned>(columnKey) >= static_cast<unsigned>(MAX_COLUMNS)) {
    return nullptr;
  }
  CellIndexRow* const* page = static_cast<CellIndexRow* const* const*>(cellIndex)[rowKey / CELL_INDEX_PAGE_ROWS];
  if (page == nullptr) return nullptr;
  const CellIndexRow* row = page[rowKey % CELL_INDEX_PAGE_ROWS];
  if (row == nullptr || columnKey >= row->capacity) return nullptr;
  return reinterpret_cast<CellRecord* const*>(row + 1)[columnKey];
}

inline std::int16_t RowKeyOf(const RowRecord* row) { return row->link.key; }
inline std::int16_t ColumnKeyOf(const ColumnRecord* column) { return column->link.key; }
inline std::int16_t ColumnKeyOf(const CellRecord* cell) { return cell->link.key; }

// A cell as the painter and the commands see it; filled for callers, never stored.
struct CellView {
  BYTE* value;        // the cell's ValueBlock or null
  BYTE flags;         // the cell's flags, 0 for a position without cell
  CellFormat format;  // the effective format (no reference held)
};

// The position of one walk over rows, columns or cells, written by its First… call and read by
// its Next… calls. Each walk that may run while another does (the painter while a record writer
// or a converter walks the same table) keeps its own cursor; the functions without a cursor use
// the store's own, one of each kind at a time.
struct CellWalk {
  std::int16_t lastKey = -1;     // the walk's last row, column or cell key
  RowRecord* row = nullptr;      // cell walks: the row whose cells are visited
  std::int16_t firstKey = 0;     // cell walks: the first column key
  std::int16_t lastRowKey = -1;  // range walks: the last row key
  std::int16_t currentRow = 0;   // range walks: the row (1-based) of the cell last returned; 0 none
};

// A cell's value decoded once, for every reader of values (the painter, the record writer,
// converters, the host, the evaluator): what was stored, and what the cell's result is.
//   stored   VALUE_EMPTY (no value), VALUE_TEXT, VALUE_NUMBER or VALUE_FORMULA
//   result   RESULT_NONE (no value), RESULT_NUMBER, RESULT_TEXT or RESULT_ERROR: a text or number
//            as stored, or a formula's cached result
//   number   the number or the formula's cached number; 0.0 otherwise
//   text     the text, the formula's cached text, or the error's text; "" otherwise. It points into
//            the value block (or the error texts) and is valid while the cell is unchanged.
//   error    the FormulaError of an error result, else FE_NONE; errorIsText: the tag's text bit
//   formula  the FormulaRecord of a formula cell, else null
inline constexpr BYTE RESULT_NONE = 0, RESULT_NUMBER = 1, RESULT_TEXT = 2, RESULT_ERROR = 3;
struct CellValueView {
  BYTE stored = VALUE_EMPTY;
  BYTE result = RESULT_NONE;
  double number = 0.0;
  const char* text = "";
  FormulaError error = FE_NONE;
  bool errorIsText = false;
  const BYTE* formula = nullptr;
};
// Decodes a ValueBlock (null: no value). A block of an unknown kind decodes as no value.
CellValueView DecodeValueBlock(const BYTE* block);
// The decoded value of (column, row).
CellValueView GetCellValueView(std::int16_t column, std::int16_t row);

struct CellStoreState {
  CellWalk rowWalk;     // FirstRowInRange / NextRowInRange without a cursor
  CellWalk columnWalk;  // FirstColumnInRange / NextColumnInRange without a cursor
  CellWalk cellWalk;    // the cell walks in a row and in a range without a cursor
  double numberResult = 0.0;              // GetCellNumber, GetFormulaNumber
  char displayTextBuffer[DISPLAY_TEXT_SIZE] = {};  // GetCellDisplayText of numbers
};
extern CellStoreState cellStore;
void ResetCellStoreState();  // tests only

// ---- Store life -----------------------------------------------------------------------------

// Makes the heaps, the band-heap table, the four page-break bitmaps, both directories and the
// format pool of currentTable; firstUsedColumn = lastUsedColumn = 0. 1, or 0 when any of them
// cannot be made (whatever was made is destroyed again and every handle is 0).
int CreateCellStore();
// Destroys every heap of currentTable (band heaps, valueHeap, cellIndexHeap, formatHeap,
// recordHeap, then recalcListHeap), clears every pointer into them and destroys the format pool.
// Nothing for a table without store.
void DestroyCellStore();
// valueHeap when asked for it, else the band heap of the row key (made on first use; 0 when it
// cannot be made).
WORD GetCellHeap(std::int16_t columnKey, std::int16_t rowKey, bool valueHeap);

// ---- Records --------------------------------------------------------------------------------

// The row record of the key; with create a missing one is made (default height, no format).
// Null when absent without create, for a key outside 0..16383, or when no record could be made.
RowRecord* FindRow(std::int16_t rowKey, bool create);
// The column record of the key; a created one has the default width and widens the used columns.
ColumnRecord* FindColumn(std::int16_t columnKey, bool create);
// The cell at (column, row), 1-based; with create a missing cell (and its row and cell list) is
// made with the row's format, else the column's, else 0 (a format id gets one reference). Null
// when absent without create, outside the table, or when something could not be made: every
// block is allocated before anything is linked, so the store and lastUsedColumn are then as they
// were, also when the heap Throws.
CellRecord* FindCell(std::int16_t column, std::int16_t row, bool create);
// The cell of column key in a row record (no creation).
CellRecord* FindRowCell(RowRecord* row, std::int16_t columnKey);

BYTE* GetValueBlock(std::int16_t column, std::int16_t row);
BYTE GetValueKind(std::int16_t column, std::int16_t row);  // VALUE_EMPTY without value
// The data after the kind byte, or null. GetCellData is the same (kept for the formula engine).
BYTE* GetValueData(std::int16_t column, std::int16_t row);
BYTE* GetCellData(std::int16_t column, std::int16_t row);

// Fills the view of (column, row): a stored cell's value, flags and effective own format; else
// no value, flags 0 and the default format completed by the row's format groups (or the column's
// when the row has no format). 1 when the cell is stored.
int GetCellView(std::int16_t column, std::int16_t row, CellView* view);
// The selection-attribute scan's variant: a stored cell with its own format gives its value,
// flags and format; otherwise no value and the effective format of the row's id, or the column's.
int GetRowCellView(RowRecord* row, std::int16_t columnKey, CellView* view);
// The cell's own format id, else the row's, else the column's.
CellFormatId GetCellFormatIdInherited(std::int16_t column, std::int16_t row);

// The highest used row (the row directory's highest key + 1), 1 for an empty table.
std::int16_t GetLastUsedRow();

// ---- Values ---------------------------------------------------------------------------------

// Stores a value: kind VALUE_TEXT (data: NUL-terminated text, at most 65,442 characters),
// VALUE_NUMBER (data: 8 bytes of a double), VALUE_FORMULA (data: a FormulaRecord), VALUE_EMPTY
// (data unused) clears the value, keeping the cell and its format. A formula record from outside
// must have passed ValidateFormulaCode; here only its valueOffset (4..242) is checked. 1 on
// success; 0 for an unknown kind, a text too long for a block, a formula record with a bad
// valueOffset, a cell that cannot be made, no memory, or an old formula whose links could not be
// released (registration refused to take it off), and the cell, its
// value and the store's bounds are then as they were (a Throw leaves them so too). Storing a
// value of the same or a smaller block size keeps the block in place. Does not recalculate, mark
// the table changed or repaint.
int SetCellValue(std::int16_t column, std::int16_t row, BYTE kind, const void* data);
// Copies the cell's data (text without its NUL, 8 bytes, or the whole formula record) into buffer
// followed by a NUL, the length into *length; returns the kind (0 and "" without value). The
// buffer must hold the data and the NUL.
BYTE CopyValueData(const CellRecord* cell, BYTE* buffer, WORD* length);
// *result = a text (return 1) or a double (return 0): the text, the number, a formula's cached
// result (an error's text for an error); the empty text and 1 for a missing cell or value.
int GetCellResult(std::int16_t column, std::int16_t row, const void** result);
// 0 number (pointer to the cached double), 1 text, 2 error with a numeric tag, 3 error with the
// text bit (pointer to the error text), 4 when the block is not a formula.
int GetFormulaResult(const BYTE* valueBlock, const void** result);
// The text after the kind byte into buffer (at most `size` - 1 characters), else "".
void GetCellText(std::int16_t column, std::int16_t row, char* buffer, WORD size);
// A module double holding the 8 bytes after the kind byte; 0.0 without value.
const double* GetCellNumber(std::int16_t column, std::int16_t row);
// The same double holding a formula cell's cached number; 0.0 without value.
const double* GetFormulaNumber(std::int16_t column, std::int16_t row);
// The cached text of a formula cell with a text result, else "".
void GetFormulaText(std::int16_t column, std::int16_t row, char* buffer, WORD size);
// The FormulaError of a formula cell's cached result (tag & 0xBF); 7 without value.
BYTE GetFormulaErrorCode(std::int16_t column, std::int16_t row);
// The 0x40 bit of a formula cell's result tag (0 for other cells), and of a record.
BYTE FormulaHasTextResult(std::int16_t column, std::int16_t row);
BYTE FormulaBlockHasTextResult(const BYTE* formulaRecord);

// The text a cell shows: a text value itself; a formula's cached result (its error's text when
// the tag has an error, its text when the text bit is set, else its number rendered as below);
// a number rendered through the view's number format (width 12) into displayTextBuffer, valid
// until the next number is rendered. With wantRuns the view format's run list is passed on and a
// run list that the rendering gives replaces it (definedMask gains 0x03). The empty text without
// value. *isText is 0 for rendered numbers, else 1.
const char* GetCellDisplayText(CellView* view, BYTE* isText, bool wantRuns);
// The same into the caller's buffer of `size` characters (at least 2), for readers that keep
// several texts or walk while others do; returns the text (the buffer for rendered numbers).
const char* FormatCellDisplayText(CellView* view, char* buffer, WORD size, BYTE* isText, bool wantRuns);

// ---- Formats of a cell (through the cell-format pool) ----------------------------------------

// The attributes SetCellAttribute changes.
inline constexpr WORD CELL_ATTR_NUMBER_FORMAT = 2;  // value: FormatId
inline constexpr WORD CELL_ATTR_ALIGNMENT = 3;      // value: alignment byte | alignment2 << 16
inline constexpr WORD CELL_ATTR_BORDERS = 4;        // value: BorderBlock*
inline constexpr WORD CELL_ATTR_FONT = 5;           // value: TextAttributes*; first 0 styles only
inline constexpr WORD CELL_ATTR_NONE = 10;          // changes nothing
inline constexpr WORD CELL_ATTR_FONT_ALL = 11;      // value: FontDescription*, characters 0..255
inline constexpr WORD CELL_ATTR_FONT_RUNS = 14;     // value: FontDescription*, characters first..last
inline constexpr WORD CELL_ATTR_FORMAT_ID = 15;     // value: CellFormatId, one reference added

// Creates the cell and changes one CELL_ATTR_ attribute of its format. The result of ChangeFormat;
// 0 for a column or row below 1, a cell that cannot be made, or any other attribute (the cell
// has then been made).
int SetCellAttribute(std::int16_t column, std::int16_t row, WORD attribute, LPARAM value, std::int16_t first,
                     std::int16_t last);
// The font of every character of the cell from `attributes`: with `whole` all of it, else only its
// bold, italic, underline and strike-out (face, size, colour and the rest stay). 0 for null
// attributes, else as SetCellAttribute.
int SetCellFont(std::int16_t column, std::int16_t row, const TextAttributes* attributes, int whole);
int SetCellNumberFormat(std::int16_t column, std::int16_t row, BYTE formatId);
int SetCellAlignment(std::int16_t column, std::int16_t row, BYTE alignment);
int SetCellBorders(std::int16_t column, std::int16_t row, const BorderBlock* borders);
int SetCellFormatId(std::int16_t column, std::int16_t row, CellFormatId id);

// Fields of the effective format of (column, row), as GetCellView gives it.
BYTE GetCellNumberFormat(std::int16_t column, std::int16_t row);
BYTE GetCellAlignment(std::int16_t column, std::int16_t row);
void GetCellBorders(std::int16_t column, std::int16_t row, BorderBlock* borders);

// Sets the CELL_SPILL_MASK bits to `state` (0, 2, 4 or 6), keeping the other bits; makes the cell
// only when state is not 0.
void SetCellSpill(std::int16_t column, std::int16_t row, BYTE state);

// Creates the missing cells where row `row` (its record, or null to look it up and create it)
// meets the formatted column records of columns first..last, so that they keep the column's
// format once the row gets one; stops at the first cell that cannot be made.
void MaterializeRowIntersections(RowRecord* rowRecord, std::int16_t row, std::int16_t first, std::int16_t last);
// The same where column `column` meets the formatted row records of rows first..last.
void MaterializeColumnIntersections(std::int16_t column, std::int16_t first, std::int16_t last);

// state 2 keeps the byte, 1 sets the bit, any other clears it.
BYTE MergeTriState(std::int16_t state, BYTE bit, BYTE byte);

// ---- Freeing --------------------------------------------------------------------------------

// Takes a formula off the recalculation list and drops its links, then releases the cell's
// format, frees its value block and the record (the caller has unlinked it from its row). 1, or 0
// when a link of the formula could not be released: the cell then stays as it was.
int FreeCell(std::int16_t rowKey, CellRecord* cell);
// Frees every cell of the row (formulas leave the recalculation list) and its cell list; cells
// becomes null.
void FreeRowCells(RowRecord* row);
// ---- The direct index, for the row and column operations -------------------------------------

// Sets the row's index slots from its cell list (after its cells were relinked or renumbered).
void ReindexRowCells(RowRecord* row);
// Moves the row's cells from one band heap to another (MoveKeyRange) and reindexes them, also
// when a move fails or Throws part of the way.
void MoveRowCellsToHeap(RowRecord* row, WORD fromHeap, WORD toHeap);
// Before rows from startKey on move by delta: makes the index pages they move to. 0 when a page
// cannot be had (nothing has moved then).
int ReserveCellIndexShift(std::int16_t startKey, std::int16_t delta);
// After the row directory's keys from startKey on moved by delta: their slots follow.
void ShiftCellIndexRows(std::int16_t startKey, std::int16_t delta);
// Before every row's cells move right by delta columns: slots with room for them. 0 when slots
// cannot be had (nothing has moved then; slots already grown stay grown).
int ReserveCellIndexColumns(std::int16_t delta);

// Unlinks and frees the row's cells with column keys first..last (limited to lastUsedColumn), as
// FreeCell does (a formula whose link cannot be released keeps its cell);
// an emptied cell list is freed, and a row left without cells, format or height of its own
// leaves the row directory (and is freed): then 0, else 1.
int DeleteRowCells(RowRecord* row, std::int16_t firstKey, std::int16_t lastKey);

// ---- Walks (1-based bounds) ------------------------------------------------------------------
// A walk follows the next links, so a caller may change a returned record's value or format but
// must not free or insert records in the part still to be walked. Each function comes with a
// cursor (walks that nest) and without one (the store's own cursor of its kind).

RowRecord* FirstRowInRange(CellWalk* walk, std::int16_t firstRow, std::int16_t lastRow);
RowRecord* NextRowInRange(CellWalk* walk, RowRecord* row);
ColumnRecord* FirstColumnInRange(CellWalk* walk, std::int16_t firstColumn, std::int16_t lastColumn);
ColumnRecord* NextColumnInRange(CellWalk* walk, ColumnRecord* column);
CellRecord* FirstCellInRow(CellWalk* walk, std::int16_t firstColumn, std::int16_t lastColumn, RowRecord* row);
CellRecord* NextCellInRow(CellWalk* walk, CellRecord* cell);
CellRecord* FirstCellInRange(CellWalk* walk, const CellRange* range);
CellRecord* NextCellInRange(CellWalk* walk, CellRecord* cell);

RowRecord* FirstRowInRange(std::int16_t firstRow, std::int16_t lastRow);
RowRecord* NextRowInRange(RowRecord* row);
ColumnRecord* FirstColumnInRange(std::int16_t firstColumn, std::int16_t lastColumn);
ColumnRecord* NextColumnInRange(ColumnRecord* column);
CellRecord* FirstCellInRow(std::int16_t firstColumn, std::int16_t lastColumn, RowRecord* row);
CellRecord* NextCellInRow(CellRecord* cell);
// Stored cells of the range, row by row, left to right.
CellRecord* FirstCellInRange(const CellRange* range);
CellRecord* NextCellInRange(CellRecord* cell);
// The row (1-based) of the cell last returned by the range walk; 0 when none.
std::int16_t CurrentIterationRow();

// Null when every invariant listed at the top holds for currentTable's store, else a static
// text naming the first broken one.
const char* CheckCellStore();
