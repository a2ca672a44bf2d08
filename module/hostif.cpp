// The exported table and cell entries of the host interface.
#include "module/hostif.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/cells.h"
#include "core/command.h"
#include "core/keylist.h"
#include "core/lifecycle.h"
#include "module/startup.h"
#include "core/table.h"
#include "sheetui/rangeformat.h"
#include "sheetui/tablelife.h"
#include "formula/keywords.h"
#include "numfmt/formattable.h"
#include "platform/windows.h"
#include "core/mapping.h"
#include "core/tablewnd.h"

namespace {

// Answers the host's calls on a table named by its window. Most entries first pass through
// SelectHostTable, which makes that table current, and then work on tables.currentTable, so the
// table stays current after the entry returns. Entries that store run their work through
// AsCommand, which turns a Throw into a 0 result, and then invalidate the cell or the grid. Host
// coordinates count from 1, while row and column keys count from 0. This buffer is shared by all
// BRAXELGETCELLRECORD calls, so the next call overwrites the text an earlier record points to.
char hostText[HOST_TEXT_SIZE];  // text of the last cell record

// Must run before a coordinate is turned into a key: row 0 would give key -1.
bool ValidCell(std::int16_t row, std::int16_t column) {
  return row >= 1 && row <= MAX_ROWS && column >= 1 && column <= MAX_COLUMNS;
}

// The table window made current; false (nothing changed) for any other window.
bool SelectHostTable(HWND window) {
  // A non-table window must be refused before SelectTable, so that the current table is left
  // alone.
  if (ISBRAXELWINDOW(window) == 0) return false;
  if (window != tables.currentTableWindow) SelectTable(window);
  // Even a real table window fails here while its record or row index is missing, so callers may
  // use both without checking again.
  return tables.currentTable != nullptr && tables.currentTable->rowIndex != nullptr;
}

// Row keys count from 0, so highKey + 1 is the last used row as the host counts it: highKey 41
// gives row 42. Without an index the answer is 1.
std::int16_t LastRowPlusOne() {
  const SortedKeyList* rows = tables.currentTable->rowIndex;
  return static_cast<std::int16_t>(rows == nullptr ? 1 : rows->highKey + 1);
}

// A null text becomes an empty one. lstrcpyn counts the NUL in its limit, so at most 257
// characters are kept.
void CopyText(char* buffer, const char* text) { lstrcpyn(buffer, text != nullptr ? text : "", HOST_TEXT_SIZE); }

// Fills `record` for the cell, its text in `buffer` (HOST_TEXT_SIZE bytes).
void FillCellRecord(std::int16_t row, std::int16_t column, HostCellRecord* record, char* buffer) {
  // Set first, so that a cell with neither text, error nor number leaves here as empty, with its
  // value member unwritten.
  record->type = HOSTCELL_EMPTY;
  // Texts, cached texts and error texts alike: a text longer than the buffer is cut to fit.
  const CellValueView value = GetCellValueView(column, row);
  double number = 0;
  // The record has no type for errors, so an error reaches the host as its text.
  if (value.result == RESULT_TEXT || value.result == RESULT_ERROR) {
    CopyText(buffer, value.text);
    record->type = HOSTCELL_TEXT;
  } else if (value.result == RESULT_NUMBER) {
    number = value.number;
    record->type = HOSTCELL_NUMBER;
  }
  record->marks[0] = record->marks[1] = 255;
  if (record->type == HOSTCELL_TEXT) {
    record->value.text = buffer;
  } else if (record->type == HOSTCELL_NUMBER) {
    record->value.number = number;
    WORD length = HOST_TEXT_SIZE;
    // The formatted text serves to recognise an infinite value, which the Microsoft C runtime
    // spells with "#INF". For an ordinary number the record keeps the double and the buffer is
    // just a by-product.
    BXFORMATNUMERICDATA(number, FMT_GENERAL, buffer, &length, nullptr, 12);
    if (std::strstr(buffer, "#INF") != nullptr) {
      record->type = HOSTCELL_TEXT;
      // The pointer replaces the double in the same union, so the type must change along with it.
      record->value.text = buffer;
    }
  }
}

// Runs `body` as a command: 0 when it was ended by a Throw (out of memory), else its result.
template <class Body>
LRESULT AsCommand(Body&& body) {
  // RunCommand's own return value tells only whether the body was cut short, so the body's result
  // comes out through this variable. A caller can't tell a Throw from a body that returned 0.
  LRESULT result = 0;
  if (RunCommand([&] { result = std::forward<Body>(body)(); }) != 0) return 0;
  return result;
}

// Passes the cell as both corners of the range.
void RedrawCell(HWND window, std::int16_t row, std::int16_t column) {
  BRAXELINVALIDATESPREADSHEET(window, row, column, row, column);
}

// The host's range made a working range by kind: rows and columns raised to 1 and limited to the
// used area; the host's range unchanged for any other kind (the range operation reads it for
// none of them).
CellRange WorkingRange(const CellRange& in, std::int16_t kind) {
  // Needs the right table to be current already, since both limits come from it. With 42 used
  // rows, SEL_ROWS turns rows 0..500 into 1..42. Rows 60..70 become 60..42, a range with its top
  // below its bottom, which stands for empty.
  CellRange out = in;
  const std::int16_t lastRow = LastRowPlusOne();
  const auto lastColumn = static_cast<std::int16_t>(tables.currentTable->lastUsedColumn + 1);
  if (kind == SEL_ROWS || kind == SEL_CELLS) {
    if (out.top < 1) out.top = 1;
    if (out.bottom > lastRow) out.bottom = lastRow;
  }
  if (kind == SEL_COLUMNS || kind == SEL_CELLS) {
    if (out.left < 1) out.left = 1;
    if (out.right > lastColumn) out.right = lastColumn;
  }
  return out;
}

// One attribute of the rows, columns, cells or the whole table of the host's range.
LRESULT ApplyToRange(HWND window, const CellRange* range, std::int16_t kind, BYTE value, WORD changeKind) {
  // The table must be selected before WorkingRange reads its used area. A null range is refused
  // even for SEL_TABLE, which doesn't read it.
  if (range == nullptr || !SelectHostTable(window)) return 0;
  const CellRange work = WorkingRange(*range, kind);
  return AsCommand([&]() -> LRESULT {
    return ApplyAttributeToRange(tables.currentTable->gridWindow, &work, kind, value, changeKind, 0, 0);
  });
}

}  // namespace

// ---- Tables and windows -----------------------------------------------------------------------

int ISBRAXELWINDOW(HWND window) { return IsTableWindow(window); }

// Looks up at most two levels: 2600 for a table's grid window, 2602 for its control strip or a
// direct child of that strip, else 0. A table window itself is not a sheet window here. When a
// table is found above the window, it becomes the current one.
int ISBRAXELSHEETWINDOW(HWND window) {
  if (window == 0 || !IsWindow(window)) return 0;
  const HWND parent = GetParent(window);
  if (ISBRAXELWINDOW(parent) != 0) {
    // The grid and strip handles are known only from the table's record, so the table is made
    // current before comparing.
    SelectTable(parent);
    const TableRecord* table = tables.currentTable;
    if (window == table->gridWindow) return 2600;
    if (window == table->controlStrip) return 2602;
    return 0;
  }
  // Reached when the parent is no table window; the window may still be a control inside the
  // strip, whose parent is the table.
  const HWND grandParent = parent != 0 ? GetParent(parent) : 0;
  if (ISBRAXELWINDOW(grandParent) != 0) {
    SelectTable(grandParent);
    return parent == tables.currentTable->controlStrip ? 2602 : 0;
  }
  return 0;
}

// Resets the table first and sends the block only if that worked. The reset isn't taken back when
// the load then fails.
LRESULT BRAXELLOADSPREADSHEET(HWND window, WORD /*unused1*/, WORD /*unused2*/, HGLOBAL block) {
  if (ISBRAXELWINDOW(window) == 0 || block == 0) return 0;
  if (AsCommand([&] { return static_cast<LRESULT>(ResetTable(window)); }) == 0) return 0;
  return SendMessage(window, TWM_LOAD_MEMORY, block, 0);
}
LRESULT LOADSPREADSHEET(HWND window, WORD unused1, WORD unused2, HGLOBAL block) {
  return BRAXELLOADSPREADSHEET(window, unused1, unused2, block);
}

int BRAXELSAVESPREADSHEET(HWND window, DWORD* block, WORD* success, WORD variant) {
  // Checked before anything is written, so the host's variables keep their values on a bad
  // argument.
  if (ISBRAXELWINDOW(window) == 0 || block == nullptr || success == nullptr) return 0;
  // The table window's message (its owner's definition holds): lParam points to the word that
  // receives the new block, the result is the block's size, 0 on failure.
  WORD handle = 0;
  const LRESULT size = SendMessage(window, TWM_SAVE_MEMORY, variant, reinterpret_cast<LPARAM>(&handle));
  *block = handle;
  *success = size != 0 && handle != 0 ? 1 : 0;
  // Success needs both a nonzero size and a nonzero handle.
  return *success;
}
int SAVESPREADSHEET(HWND window, DWORD* block, WORD* success, WORD variant) {
  return BRAXELSAVESPREADSHEET(window, block, success, variant);
}

LRESULT BRAXELINVALIDATESPREADSHEET(HWND window, std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
                                    std::int16_t lastColumn) {
  if (ISBRAXELWINDOW(window) == 0) return 0;
  // The arguments come row first, but CellRange lists column before row, hence the changed order.
  CellRange range{firstColumn, firstRow, lastColumn, lastRow};
  // The message carries the address of a local variable, so it has to be sent: a posted one would
  // be read after this function had returned.
  return SendMessage(window, TWM_INVALIDATE_RANGE, 0, reinterpret_cast<LPARAM>(&range));
}
LRESULT INVALIDATESPREADSHEET(HWND window, std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
                              std::int16_t lastColumn) {
  return BRAXELINVALIDATESPREADSHEET(window, firstRow, firstColumn, lastRow, lastColumn);
}

void BRAXELINVALIDATESCREEN(HWND window) {
  if (!SelectHostTable(window)) return;
  const HWND grid = tables.currentTable->gridWindow;
  // Invalidates the whole client area of the grid and has its background erased.
  if (grid != 0 && IsWindow(grid)) InvalidateRect(grid, nullptr, TRUE);
}
void INVALIDATEWHOLESPREADSHEET(HWND window) { BRAXELINVALIDATESCREEN(window); }

// Does the same reset as BRAXELLOADSPREADSHEET, without loading anything afterwards.
int BRAXELCLEANSPREADSHEET(HWND window) {
  if (ISBRAXELWINDOW(window) == 0) return 0;
  return static_cast<int>(AsCommand([&] { return static_cast<LRESULT>(ResetTable(window)); }));
}
int CLEANPAGE(HWND window) { return BRAXELCLEANSPREADSHEET(window); }

// An MDI child has to be closed through its MDI client, so the host's client gets the message
// instead of the window being destroyed directly.
LRESULT BRAXELDISPOSESPREADSHEET(HWND window) {
  if (ISBRAXELWINDOW(window) == 0 || lifecycle.hostMdiClient == 0) return 0;
  return SendMessage(lifecycle.hostMdiClient, WM_MDIDESTROY, window, 0);
}
LRESULT DISPOSEPAGE(HWND window) { return BRAXELDISPOSESPREADSHEET(window); }

WORD BRAXELISPREVIEWACTIVE() { return lifecycle.previewActive; }

// The result is a submenu of moduleMenu and lives only as long as that menu does.
HMENU BRAXELGETHELPMENU() {
  if (lifecycle.moduleMenu == 0 || !IsMenu(lifecycle.moduleMenu)) return 0;
  return GetSubMenu(lifecycle.moduleMenu, HELP_SUBMENU);
}

// Fits the preview window to the frame, leaving previewBottomMargin free below it. A size of 0
// means that the client area of the given window is measured instead; it need not be a table
// window. For example, 640 x 480 with a margin of 20 gives a preview of 640 x 460.
int BRAXELMOVEWINDOWS(HWND window, DWORD size) {
  if (size == 0 && window != 0 && IsWindow(window)) {
    RECT area{};
    GetClientRect(window, &area);
    // Packed as in WM_SIZE, width in the low word and height in the high word, so both sources of
    // the size are unpacked alike.
    size = static_cast<DWORD>(MAKELONG(static_cast<WORD>(area.right), static_cast<WORD>(area.bottom)));
  }
  if (lifecycle.previewActive == 0 || lifecycle.previewWindow == 0) return 0;
  MoveWindow(lifecycle.previewWindow, 0, 0, LOWORD(size), HIWORD(size) - lifecycle.previewBottomMargin, TRUE);
  return 1;
}

// Returns the value stored, so 0 means either a cleared flag or a refused window.
WORD BRAXELSETDATACHANGED(HWND window, WORD value) {
  if (!SelectHostTable(window)) return 0;
  tables.currentTable->dataChanged = value;
  return value;
}

WORD BRAXELQUERYDATACHANGED(HWND window) {
  if (!SelectHostTable(window)) return 0;
  return tables.currentTable->dataChanged;
}

DWORD BRAXELGETGRAPHWINDOW(HWND window) {
  if (!SelectHostTable(window)) return 0;
  return tables.currentTable->graphWindow;
}

// Keeps the value in the table record for BRAXELGETGRAPHWINDOW and also passes it to the table's
// tag manager, whose answer is the result.
LONG BRAXELSETGRAPHWINDOW(HWND window, DWORD value) {
  if (!SelectHostTable(window)) return 0;
  tables.currentTable->graphWindow = value;
  return TMSETGRAPHINFO(static_cast<TagManager*>(tables.currentTable->tagManager), static_cast<LONG>(value));
}

TagManager* BRAXELGETTAGMANPOINTER(HWND window) {
  if (!SelectHostTable(window)) return nullptr;
  return static_cast<TagManager*>(tables.currentTable->tagManager);
}

// ---- Cells ------------------------------------------------------------------------------------

int BRAXELGETCELLRECORD(HWND window, std::int16_t row, std::int16_t column, HostCellRecord* record) {
  if (record == nullptr || !SelectHostTable(window)) return 0;
  // A cell outside the table reads as empty and still counts as answered, unlike a bad window or
  // null record, which gives 0.
  if (!ValidCell(row, column)) {
    record->type = HOSTCELL_EMPTY;
    record->marks[0] = record->marks[1] = 255;
    return 1;
  }
  FillCellRecord(row, column, record, hostText);
  return 1;
}

int BRAXELGETCELLASSTRING(HWND window, std::int16_t row, std::int16_t column, std::int16_t formatId, char* buffer,
                          WORD size) {
  if (buffer == nullptr || size == 0 || !SelectHostTable(window)) return 0;
  // Emptied before the cell is looked at, so the host finds a terminated string even when the cell
  // is out of range or the command is cut short.
  buffer[0] = '\0';
  if (!ValidCell(row, column)) return 1;
  return static_cast<int>(AsCommand([&]() -> LRESULT {
    CellView view{};
    GetCellView(column, row, &view);
    // A format of 0 or more replaces the cell's own for this text only, since just the local view
    // changes. A negative one keeps the cell's format.
    if (formatId >= 0) view.format.numberFormat = static_cast<BYTE>(formatId & 0xFF);
    BYTE isText = 0;
    const char* text = GetCellDisplayText(&view, &isText, false);
    lstrcpyn(buffer, text != nullptr ? text : "", size);
    return 1;
  }));
}

int BRAXELSETNUMERIC(HWND window, std::int16_t row, std::int16_t column, double value, std::int16_t formatId,
                     std::int16_t alignment) {
  if (!SelectHostTable(window) || !ValidCell(row, column)) return 0;
  const LRESULT stored = AsCommand([&]() -> LRESULT {
    // The chain stops at the first store that fails: format and alignment are set only once the
    // value is in.
    return SetCellValue(column, row, VALUE_NUMBER, &value) != 0 &&
           SetCellNumberFormat(column, row, static_cast<BYTE>(formatId & 0xFF)) != 0 &&
           SetCellAlignment(column, row, static_cast<BYTE>(alignment & 0xFF)) != 0;
  });
  // Done whatever the outcome, since part of the chain may have taken effect.
  RedrawCell(window, row, column);
  return stored != 0 ? 1 : 0;
}

int BRAXELSETSTRING(HWND window, std::int16_t row, std::int16_t column, const char* text, WORD /*unused*/,
                    std::int16_t alignment) {
  if (text == nullptr || !SelectHostTable(window) || !ValidCell(row, column)) return 0;
  char value[HOST_STRING_MAX + 1];
  // Cuts the text to HOST_STRING_MAX characters and terminates it, leaving the host's string
  // untouched.
  lstrcpyn(value, text, sizeof value);
  const LRESULT stored = AsCommand([&]() -> LRESULT {
    return SetCellValue(column, row, VALUE_TEXT, value) != 0 && SetCellNumberFormat(column, row, FMT_GENERAL) != 0 &&
           SetCellAlignment(column, row, static_cast<BYTE>(alignment & 0xFF)) != 0;
  });
  RedrawCell(window, row, column);
  return stored != 0 ? 1 : 0;
}

LRESULT BRAXELCLEARCELL(HWND window, std::int16_t row, std::int16_t column) {
  if (!SelectHostTable(window)) return 0;
  if (!ValidCell(row, column)) return 1;
  AsCommand([&]() -> LRESULT {
    // Looks the row up without creating it; a row that doesn't exist has nothing to clear.
    RowRecord* record = FindRow(static_cast<std::int16_t>(row - 1), false);
    if (record != nullptr) {
      const auto key = static_cast<std::int16_t>(column - 1);
      // The same key as first and last limits the deletion to one cell.
      DeleteRowCells(record, key, key);
    }
    return 1;
  });
  return BRAXELINVALIDATESPREADSHEET(window, row, column, row, column);
}

int BRAXELSETCOLUMNWIDTH(HWND window, std::int16_t column, std::int16_t characters) {
  if (!SelectHostTable(window) || column < 1 || column > 256) return 0;
  // In 32 bits: 4,096 characters and more would overflow 16 bits.
  int points = characters * 8;
  if (points < 0) points = 0;
  if (points > MAX_WIDTH_POINTS) points = MAX_WIDTH_POINTS;
  // One character counts as 8 points and a point is 20 twips: 10 characters give 80 points and
  // 1600 twips. 100 characters would be 800 points, are limited to 576 and give 11520 twips, which
  // fits a WORD.
  const auto twips = static_cast<WORD>(points * 20);
  const auto key = static_cast<std::int16_t>(column - 1);
  const ColumnRecord* existing = FindColumn(key, false);
  const WORD current = existing != nullptr ? existing->width : tables.currentTable->defaultColumnWidth;
  // Leaving here keeps an unchanged width from creating a column record or marking the table as
  // changed.
  if (current == twips) return 1;
  const LRESULT set = AsCommand([&]() -> LRESULT {
    // Creates the record if the column has none, which takes memory, so it happens inside the
    // command.
    ColumnRecord* record = FindColumn(key, true);
    if (record == nullptr) return 0;
    tables.currentTable->dataChanged = 1;
    record->width = twips;
    // The width rounded to pixels is kept beside the exact one and must be renewed with it.
    record->displayWidth = static_cast<WORD>(RoundWidthToPixels(static_cast<std::int16_t>(twips)));
    return 1;
  });
  BRAXELINVALIDATESCREEN(window);
  return set != 0 ? 1 : 0;
}

// Only the low byte of the alignment is used; FC_ALIGNMENT tells the range operation which
// attribute it is.
LRESULT BRAXELSETTEXTALIGN(HWND window, std::int16_t alignment, const CellRange* range, std::int16_t kind) {
  return ApplyToRange(window, range, kind, static_cast<BYTE>(alignment & 0xFF), FC_ALIGNMENT);
}

LRESULT BRAXELSETNUMERICFORMAT(HWND window, std::int16_t formatId, const CellRange* range, std::int16_t kind) {
  return ApplyToRange(window, range, kind, static_cast<BYTE>(formatId & 0xFF), FC_NUMBER_FORMAT);
}

// ---- Used area, walking and selection ------------------------------------------------------------

int BRAXELGETTABLESIZE(HWND window, std::int16_t* rows, std::int16_t* columns) {
  if (rows == nullptr || columns == nullptr) return 0;
  *rows = 1;
  *columns = 1;
  // The 1 x 1 set above stays in place when the window is refused.
  if (!SelectHostTable(window)) return 0;
  *rows = LastRowPlusOne();
  *columns = static_cast<std::int16_t>(tables.currentTable->lastUsedColumn + 1);
  return 1;
}
int GETVMAX(HWND window, std::int16_t* rows, std::int16_t* columns) { return BRAXELGETTABLESIZE(window, rows, columns); }

int BRAXELSCANTABLESIZE(HWND window, std::int16_t* rows, std::int16_t* columns) {
  if (rows == nullptr || columns == nullptr) return 0;
  *rows = 0;
  *columns = 0;
  if (!SelectHostTable(window)) return 0;
  // Measures by the cells actually found, where BRAXELGETTABLESIZE trusts the row index and
  // lastUsedColumn. The bounds lie beyond the largest row and column, so no cell is left out. A
  // table without cells gives 0 x 0.
  const CellRange all{1, 1, 32767, 32767};
  for (CellRecord* cell = FirstCellInRange(&all); cell != nullptr; cell = NextCellInRange(cell)) {
    // The row belongs to the walk, not to the cell record, so it is read before the walk moves on.
    const std::int16_t row = CurrentIterationRow();
    const auto column = static_cast<std::int16_t>(cell->link.key + 1);
    if (row > *rows) *rows = row;
    // Rows differ in length, so the widest one seen so far has to be remembered.
    if (column > *columns) *columns = column;
  }
  return 1;
}
int SCANVMAX(HWND window, std::int16_t* rows, std::int16_t* columns) { return BRAXELSCANTABLESIZE(window, rows, columns); }

void BRAXELDOEACHCELL(HWND window, std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
                      std::int16_t lastColumn, HostCellCallback callback) {
  if (callback == nullptr || !SelectHostTable(window)) return;
  // The cells are listed first: the callback may call the module again (walks, records, stores),
  // which would disturb a walk in progress.
  std::vector<std::pair<std::int16_t, std::int16_t>> cells;
  const CellRange range{firstColumn, firstRow, lastColumn, lastRow};
  for (CellRecord* cell = FirstCellInRange(&range); cell != nullptr; cell = NextCellInRange(cell)) {
    cells.emplace_back(CurrentIterationRow(), static_cast<std::int16_t>(cell->link.key + 1));
  }
  for (const auto& [row, column] : cells) {
    // Also makes this table current again in case the callback switched to another one.
    if (!SelectHostTable(window)) return;  // the callback closed the table
    if (FindCell(column, row, false) == nullptr) continue;  // the callback deleted it
    HostCellRecord record{};
    char text[HOST_TEXT_SIZE];
    // Read just before its callback, so changes made by earlier callbacks show up. Cells added
    // meanwhile aren't visited, as the list is already fixed.
    FillCellRecord(row, column, &record, text);
    callback(row, column, &record);
  }
}
void DOEACHCELL(HWND window, std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
                std::int16_t lastColumn, HostCellCallback callback) {
  BRAXELDOEACHCELL(window, firstRow, firstColumn, lastRow, lastColumn, callback);
}

std::int16_t BRAXELGETCURRENTSELECTION(HWND window, CellRange* range) {
  if (range == nullptr) return 0;
  *range = CellRange{0, 0, 0, 0};
  if (!SelectHostTable(window)) return 0;
  const TableRecord* table = tables.currentTable;
  // Selected rows are reported across the used columns only: rows 3..5 with lastUsedColumn 7 give
  // columns 1..8.
  if (table->selectionKind == SEL_ROWS) {
    *range = CellRange{1, table->selection.top, static_cast<std::int16_t>(table->lastUsedColumn + 1), table->selection.bottom};
    return range->bottom;
  }
  // Selected columns likewise end at the last used row instead of the table's limit.
  if (table->selectionKind == SEL_COLUMNS) {
    *range = CellRange{table->selection.left, 1, table->selection.right, LastRowPlusOne()};
    return range->bottom;
  }
  *range = table->selection;
  return range->right;
}
std::int16_t GETSPREADSHEETSELECTION(HWND window, CellRange* range) { return BRAXELGETCURRENTSELECTION(window, range); }
