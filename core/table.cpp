// The table record, the current table, temporary tables and the view state of a table.
#include "core/table.h"

#include <cstring>

#include "core/cells.h"
#include "core/fonts.h"
#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/subheap.h"
#include "platform/windows.h"
#include "core/mapping.h"
#include "core/tablewnd.h"

// Keeps the choice of table record that the code works on, and makes, empties and swaps such
// records. SelectTable takes the record from a window's extra bytes; a push replaces the record
// but leaves the window handle, and the pop puts both back. A change of record also selects its
// number-format client, so the two stay in step. Reset and push build fonts and a cell store
// through shared helpers, some of which act on the current record, so it must be set first.
TableState tables;

// Only the pointers and handles are overwritten; a record still named here is not freed.
void ResetTableState() { tables = TableState{}; }

namespace {


// The print options that follow the table's flags.
void ResetPrintOptions(TableRecord* table) {
  // Copies gridLines, so callers set that flag before they call this.
  table->pageSetup.printGridLines = static_cast<std::int16_t>(table->gridLines);
  table->pageSetup.printBorders = 1;
  table->pageSetup.printShading = 1;
}

void SetDefaultSizes(TableRecord* table) {
  table->defaultColumnWidth = DEFAULT_COLUMN_WIDTH;
  table->defaultRowHeight = DEFAULT_ROW_HEIGHT;
  table->defaultColumnDisplayWidth = static_cast<WORD>(RoundWidthToPixels(DEFAULT_COLUMN_WIDTH));
  table->defaultRowDisplayHeight = static_cast<WORD>(RoundHeightToPixels(DEFAULT_ROW_HEIGHT));
}

}  // namespace

TableRecord* AllocTableRecord() {
  // The allocator takes its size as a WORD, so a record that outgrew one block must stop the build
  // rather than be cut to a smaller size.
  static_assert(sizeof(TableRecord) <= MAX_HEAP_REQUEST);
  return static_cast<TableRecord*>(AllocDefaultBlock(sizeof(TableRecord)));
}

void FreeTableRecord(TableRecord* table) { FreeDefaultBlock(table); }

int IsTableWindow(HWND window) {
  if (window == 0 || !IsWindow(window)) return 0;
  char name[100];
  GetClassName(window, name, sizeof name);
  // Class names are atoms: GetClassName may answer them in another case.
  return lstrcmpi(name, TABLE_WINDOW_CLASS) == 0 ? 1 : 0;
}

HWND SelectTable(HWND window) {
  const HWND previous = tables.currentTableWindow;
  // While a temporary record is pushed, currentTableWindow still names the saved table's window,
  // so selecting that window returns here and the temporary record stays current.
  if (window == 0 || window == previous) return previous;
  auto* record = static_cast<TableRecord*>(GetWindowPtr(window, TWL_RECORD));
  if (record == nullptr) return previous;
  tables.currentTable = record;
  tables.currentTableWindow = window;
  coreServices.selectFormatClient(record->formatClient);
  return previous;
}

int MakeTableFonts(TableRecord* table) {
  // Each half is made only when it is missing, so a call after a partial failure retries just the
  // part that failed.
  if (table->faceTable == 0) table->faceTable = CreateFaceTable(&table->faceCount);
  if (table->formatClientHeld == 0) {
    const BYTE client = coreServices.registerFormatClient(GetFontCallbackTable());
    // 255 means that no client was given. Ownership is kept in formatClientHeld, because
    // formatClient is 0 when nothing is held and cannot tell that by itself.
    if (client != 255) {
      table->formatClient = client;
      table->formatClientHeld = 1;
    }
  }
  if (table->formatClientHeld != 0) coreServices.selectFormatClient(table->formatClient);
  return table->faceTable != 0 && table->formatClientHeld != 0 ? 1 : 0;
}

// Clearing the handles and the held flag makes a second call harmless. No other client is selected
// here, so the caller must select one afterwards, as MakeTableFonts or the pop does.
void DropTableFonts(TableRecord* table) {
  if (table->faceTable != 0) DestroyFaceTable(table->faceTable);
  if (table->formatClientHeld != 0) coreServices.unregisterFormatClient(table->formatClient);
  table->faceTable = 0;
  table->faceCount = 0;
  table->formatClient = 0;
  table->formatClientHeld = 0;
}

int ResetTable(HWND window) {
  if (window != tables.currentTableWindow) SelectTable(window);
  TableRecord* table = tables.currentTable;
  // A window without record selects nothing: the table that is current is not the one to empty.
  if (table == nullptr || GetWindowPtr(window, TWL_RECORD) != table) return 0;
  WaitCursor wait;
  coreServices.destroyAllObjects();
  coreServices.terminateAllLinks(window, &table->ddeLinks);
  table->gridLines = 1;
  table->autoRecalc = 1;
  table->dataChanged = 0;
  table->recalcParity = 0;
  // The user's codes and faces go with the table.
  DropTableFonts(table);
  ResetPrintOptions(table);
  coreServices.discardUndo();
  DestroyCellStore();
  // A failure is only remembered: the remaining steps still run, so the table gets its home cell,
  // name and fonts, and the result reports 0 at the end.
  const int stored = CreateCellStore();
  SelectHomeCell();
  const int fonts = MakeTableFonts(table);
  wsprintf(table->tableName, "SHEET%d", static_cast<int>(GetTableNumber(window)));
  table->filePath[0] = '\0';
  SetTableNameFromPath(window);
  if (engineSettings.showPageBreaks != 0 && table->graphWindow == 0) {
    // Posted rather than sent, so pagination runs from the message loop after the reset has
    // finished.
    PostMessage(window, TWM_PAGINATE, 0, 0);
  }
  coreServices.terminateAllLinks(window, &table->ddeLinks);
  EndTableAccess();
  return stored != 0 && fonts != 0 ? 1 : 0;
}

// Unlike ResetTable, this leaves fonts, objects and links alone and does not call
// DestroyCellStore; PushFreshTable uses it on a record that is still zero-filled.
int ResetTableView() {
  TableRecord* table = tables.currentTable;
  table->gridLines = 1;
  table->autoRecalc = 1;
  table->dataChanged = 0;
  table->recalcParity = 0;
  table->undoState.undoBlock = 0;
  table->recalcList = nullptr;
  ResetPrintOptions(table);
  coreServices.discardUndo();
  return CreateCellStore();
}

void SelectHomeCell() {
  TableRecord* table = tables.currentTable;
  table->cursorColumn = 1;
  table->cursorRow = 1;
  // Only the first visible cell moves; the right and bottom edges of visibleRange keep their
  // values.
  table->visibleRange.left = 1;
  table->visibleRange.top = 1;
  table->selection = CellRange{1, 1, 1, 1};
  table->selectionKind = SEL_CELLS;
}

namespace {
int PushFreshTable();
}  // namespace

int PushTempTable() {
  // One temporary record at a time: a second push would lose the table the first one saved.
  if (tables.tempTable != nullptr) return 0;
  // Out of memory is reported but does not unwind from here: the caller gets 0 with its table
  // current and nothing half made.
  CATCHBUF* const catchPoint = SetHeapErrorCatch(nullptr);
  const int pushed = PushFreshTable();
  // Reached on success and failure alike, since with no recovery point registered a heap error
  // returns null instead of unwinding past this line.
  SetHeapErrorCatch(catchPoint);
  return pushed;
}

namespace {

int PushFreshTable() {
  TableRecord* saved = tables.currentTable;
  TableRecord* table = AllocTableRecord();
  if (table == nullptr) return 0;
  tables.savedTable = saved;
  tables.savedTableWindow = tables.currentTableWindow;
  tables.tempTable = table;
  // Must precede SelectHomeCell and ResetTableView, which take their table from currentTable and
  // would otherwise reset the saved one.
  tables.currentTable = table;
  // Copied before ResetTableView runs, which then overrides the grid-line, border and shading
  // options of this copy.
  table->pageSetup = pageSetups.defaultPageSetup;
  table->filePath[0] = '\0';
  SetDefaultSizes(table);
  table->tagManager = tables.clipboardTagManager;
  table->showTagHighlights = tables.clipboardTagHighlights;
  // Codes and faces merged into the temporary table stay its own.
  const int fonts = MakeTableFonts(table);
  SelectHomeCell();
  // When the fonts fail, the cell store is not attempted, so neither way in leaves a store to
  // destroy.
  if (fonts == 0 || ResetTableView() == 0) {
    // CreateCellStore has destroyed whatever it made.
    DropTableFonts(table);
    // MakeTableFonts may have selected the client just unregistered, so the saved table's client
    // is selected again.
    if (saved != nullptr) coreServices.selectFormatClient(saved->formatClient);
    FreeTableRecord(table);
    tables.tempTable = nullptr;
    tables.savedTable = nullptr;
    tables.currentTable = saved;
    return 0;
  }
  return 1;
}

}  // namespace

void PopTempTable() {
  TableRecord* table = tables.tempTable;
  if (table == nullptr) return;
  WaitCursor wait;
  tables.currentTable = table;  // the temporary record, whatever was selected meanwhile
  coreServices.destroyAllObjects();  // objects a stream brought into the scratch table
  EndTableAccess();
  DropTableFonts(table);
  DestroyCellStore();
  // The record goes last, because the steps above still read its handles.
  FreeTableRecord(table);
  tables.currentTable = tables.savedTable;
  tables.currentTableWindow = tables.savedTableWindow;
  tables.savedTable = nullptr;
  tables.savedTableWindow = 0;
  tables.tempTable = nullptr;
  // The temporary table's client is gone by now. The saved record is null when the push happened
  // with no table current.
  if (tables.currentTable != nullptr) coreServices.selectFormatClient(tables.currentTable->formatClient);
}

std::int16_t GetViewAndSelection(std::int16_t* cursorColumn, std::int16_t* cursorRow, CellRange* visible,
                                 CellRange* selection) {
  const TableRecord* table = tables.currentTable;
  *cursorColumn = table->cursorColumn;
  *cursorRow = table->cursorRow;
  *visible = table->visibleRange;
  *selection = table->selection;
  return table->selectionKind;
}

void SetViewAndSelection(std::int16_t column, std::int16_t row, const CellRange* newVisible,
                         const CellRange* newSelection, std::int16_t kind) {
  TableRecord* table = tables.currentTable;
  // The sheet window shows the scrolled cells and the new selection feedback (the active-cell
  // frame, the inverted selection) when it repaints.
  const bool scrolled = newVisible != nullptr && (newVisible->left != table->visibleRange.left ||
                                                  newVisible->top != table->visibleRange.top);
  // Compared before the new values are stored below; afterwards no difference would be left to
  // find.
  const bool moved = !(*newSelection == table->selection) || kind != table->selectionKind ||
                     column != table->cursorColumn || row != table->cursorRow;
  // Without a visible range nothing is invalidated, even if the selection moved.
  if (table->gridWindow != 0 && newVisible != nullptr && (scrolled || moved)) {
    InvalidateRect(table->gridWindow, nullptr, FALSE);
  }
  if (newVisible != nullptr) table->visibleRange = *newVisible;
  table->selectionKind = kind;
  table->selection = *newSelection;
  table->cursorColumn = column;
  table->cursorRow = row;
}

void SetPrintAreaFromSelection() {
  TableRecord* table = tables.currentTable;
  PageSetup& setup = table->pageSetup;
  const CellRange& selection = table->selection;
  switch (table->selectionKind) {
    case SEL_ROWS:
      setup.restrictColumns = 0;
      setup.restrictRows = 1;
      // Rows 3 to 5 give columns 1 to the last print column and rows 3 to 5.
      setup.printArea = CellRange{1, selection.top, GetPrintLastColumn(), selection.bottom};
      break;
    case SEL_COLUMNS:
      setup.restrictRows = 0;
      setup.restrictColumns = 1;
      setup.printArea = CellRange{selection.left, 1, selection.right, GetPrintLastRow()};
      break;
    default:
      // One column or one row is enough: column 2, rows 2 to 9, prints the whole table, while
      // columns 2 to 4, rows 2 to 9, prints just that range.
      if (selection.left == selection.right || selection.top == selection.bottom) {
        setup.restrictColumns = 0;
        setup.restrictRows = 0;
        setup.printArea = CellRange{1, 1, GetPrintLastColumn(), GetPrintLastRow()};
      } else {
        setup.restrictColumns = 1;
        setup.restrictRows = 1;
        setup.printArea = selection;
      }
      break;
  }
}

void ForgetTagManager(const void* tagManager) {
  // The null test keeps a null argument from matching an empty field and clearing the highlights.
  // A pointer left here would be handed to the next temporary table.
  if (tagManager != nullptr && tables.clipboardTagManager == tagManager) {
    tables.clipboardTagManager = nullptr;
    tables.clipboardTagHighlights = 0;
  }
}

WORD GetTableNumber(HWND window) { return window != 0 ? GetWindowWord(window, TWW_TABLE_NUMBER) : 0; }

WORD AcquireTableNumber() {
  for (int slot = 0; slot < MAX_TABLES; ++slot) {
    // The lowest free slot wins: with 1 and 3 in use, slot 1 is free and the number is 2.
    if (tables.tableSlots[slot] == 0) {
      tables.tableSlots[slot] = static_cast<WORD>(slot + 1);
      return tables.tableSlots[slot];
    }
  }
  return 0;
}

void ReleaseTableNumber(WORD number) {
  // The range test also covers 0, AcquireTableNumber's answer when all are taken, which would
  // index slot -1.
  if (number >= 1 && number <= MAX_TABLES) tables.tableSlots[number - 1] = 0;
}

char* GetTableWindowText(HWND window, char* text) {
  // Emptied first, so that a window without record yields an empty text.
  text[0] = '\0';
  const auto* table = static_cast<const TableRecord*>(GetWindowPtr(window, TWL_RECORD));
  if (table != nullptr) GetWindowText(table->tableWindow, text, TABLE_TEXT_MAX + 1);
  return text;
}

// Returning the old value lets a caller put it back later.
WORD SetEditingFlag(WORD editing) {
  TableRecord* table = tables.currentTable;
  const WORD previous = table->editing;
  table->editing = editing;
  return previous;
}
