// Sort and sorted insert: Sort orders the rows of a range by the cells of one key column (or its
// columns by one key row) in place; Insert Item opens one row or column inside an ordered range
// at the place that keeps the order and stores a typed value in its key cell. Neither can be
// undone: both discard the table's undo step before they change anything.
//
// Order of keys, ascending: empty cells (and cells without value) as the empty text, then texts
// (lstrcmpi), then numbers; descending the reverse. The sort is stable: equal keys keep their order.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/table.h"
#include "platform/types.h"

inline constexpr WORD HID_SORT_DIALOG = 2520, HID_INSERT_ITEM_DIALOG = 2521;
inline constexpr WORD IDS_SORTING = 250, IDS_INSERTING_ITEM = 256, IDS_BAD_KEY_CELL = 4012;
inline constexpr int KEY_CELL_SIZE = 20;   // 19 characters and the NUL
inline constexpr int ITEM_TEXT_MAX = 250;  // the item text's characters

struct SortParams {
  std::int16_t byColumns = 0;   // 0 rows by a key column, 1 columns by a key row
  std::int16_t descending = 0;
  char keyCell[KEY_CELL_SIZE] = "";  // A1 reference; only its column (rows) or row (columns) counts
  std::int16_t adjustReferences = 1;  // moved formulas' references move with them
  std::int16_t withFormats = 1;       // formats travel with the values
};

struct SortState {
  SortParams sortParams;  // the last choices (keyCell is set anew by every command)
  SortParams working;     // while a dialog runs
  char itemText[256] = "";
};
extern SortState sorting;
void ResetSortState();  // tests only

// The dialogs: 1 OK (the record copied back; the item text returned), 0 cancel.
int RunSortDialog(HWND owner, SortParams* params);
int RunInsertItemDialog(HWND owner, SortParams* params, char* itemText);

// The used part of a selection: rows (1) columns 1..lastUsedColumn + 1 over the rows down to the
// last used row; columns (2) the columns up to lastUsedColumn + 1 over rows 1..last used row;
// cells (3): one cell gives the whole used area, a range itself with right and bottom capped the
// same way. Other kinds leave `range` as it was.
void SelectionToUsedRange(CellRange* range, const CellRange* selection, std::int16_t selectionKind);

// Sorts the range by params: 1 sorted, 0 for a key cell that is no reference or lies outside the
// range's columns (rows) or rows (columns) (message 4012, owner `owner`). Each moved formula's
// references are shifted once by its net move (with adjustReferences), absolute ones too.
int SortRange(HWND owner, const CellRange* range, const SortParams* params);
// Inserts a line into the ordered range and stores the typed item in its key cell: the new line's
// index, 0 when the key cell is bad (4012), the item gives no value that can be stored (a formula
// that does not compile), the table is full, or storing failed (the inserted line is then taken
// out again, so the table is as it was).
int InsertSortedItem(const CellRange* range, const SortParams* params, const char* itemText);

// The commands.
void SortSelection(HWND owner, HWND gridWindow, std::int16_t cursorColumn, std::int16_t cursorRow,
                   CellRange* visibleRange, CellRange* selection, std::int16_t selectionKind);
void InsertItemCommand(HWND owner, HWND gridWindow, std::int16_t cursorColumn, std::int16_t cursorRow,
                       CellRange* visibleRange, CellRange* selection, std::int16_t selectionKind);

// The table window's Sort (a single selected cell beeps) and Insert Item commands on its table.
void SortTableCommand(TableRecord* table);
void InsertItemTableCommand(TableRecord* table);

BOOL SORTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL INSERTITEMDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
