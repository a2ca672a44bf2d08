// The table record and the current table. Every open table has one TableRecord, owned by its
// table window (which keeps a far pointer to it in its window extra bytes); exactly one record is
// current at a time, and the code below the entry points works on `tables.currentTable` without
// receiving a table as an argument. Commands that need a scratch table push a temporary record
// (no windows) and pop it afterwards.
//
// Invariants:
//   - tempTable is not null exactly while a temporary record is pushed; savedTable is the record
//     it replaced, and currentTableWindow keeps naming the saved table's window;
//   - tableSlots[n - 1] is n while table number n is open, 0 when free (at most 12 tables);
//   - a record's cell store (its heaps, directories and page-break bitmaps) exists between
//     CreateCellStore and DestroyCellStore; every heap handle of the record is 0 outside it.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/pagesetup.h"
#include "core/tableparts.h"
#include "core/textattrs.h"
#include "platform/types.h"

struct SortedKeyList;
struct RunListHeader;

// Window extra bytes of a table window (12 in all).
inline constexpr int TWW_FLAGS = 0;         // word: bit 0x80 while the DDE refresh timer runs
inline constexpr int TWW_TABLE_NUMBER = 2;  // word: the table number 1..12
inline constexpr int TWL_RECORD = 4;        // far pointer to the TableRecord
inline constexpr int TABLE_WINDOW_EXTRA = 12;

inline constexpr int MAX_TABLES = 12;
inline constexpr int FILE_PATH_SIZE = 80;
inline constexpr int TABLE_NAME_SIZE = 100;
inline constexpr int BAND_HEAP_COUNT = 64;   // one cell heap per band of 256 rows
inline constexpr int TABLE_TEXT_MAX = 128;   // GetTableWindowText
inline constexpr WORD DEFAULT_COLUMN_WIDTH = 1160;  // twips
inline constexpr WORD DEFAULT_ROW_HEIGHT = 320;     // twips

// Fields in order. Zero-filled at allocation. "(sheet window)", "(painter)", "(links)" and so on
// name the code that writes a field when it is not the table code or the cell store.
struct TableRecord {
  void* oleState;                 // the table's OLE state (data exchange)
  HWND tableWindow;               // the table window; 0 for a temporary table
  HWND gridWindow;                // the sheet window (sheet window)
  HWND vScrollBar, hScrollBar;    // scroll bars, ids 2 and 3 (sheet window)
  HWND cornerButton, tagBar, controlStrip, entryLine, cellEditor, confirmButton, cancelButton;
  WORD stripHeight;               // control-strip height (sheet window)
  WORD editing, editingShown, typingAllowed, editingUiActive, editInCell;  // (sheet window)
  std::int16_t firstUsedColumn;   // lowest column key in use; 0 with every new cell store
  std::int16_t firstUsedRow;      // stays 0
  std::int16_t lastUsedColumn;    // highest column key with a column record or a cell (cell store)
  SortedKeyList* rowIndex;        // RowRecords, 1024 buckets x 16 (cell store)
  SortedKeyList* columnIndex;     // ColumnRecords, 16 buckets x 16 (cell store)
  void* recalcList;               // head of the RecalcList (recalculation)
  void* recalcIndex;              // its cell-to-node index, meaningful while recalcList is set (recalculation)
  WORD gridLines;                 // grid lines shown
  WORD dataChanged;               // changed since load or save
  WORD autoRecalc;                // automatic recalculation on
  WORD recalcParity;              // flipped by every recalculation pass
  WORD showTagHighlights;         // cells tagged by the host chart are highlighted (painter)
  WORD defaultColumnWidth;        // twips; 1160
  WORD defaultRowHeight;          // twips; 320
  WORD defaultColumnDisplayWidth; // defaultColumnWidth rounded to screen pixels
  WORD defaultRowDisplayHeight;   // defaultRowHeight rounded likewise
  WORD cellAreaRight, cellAreaBottom;  // client edges of the sheet window, logical (sheet window)
  WORD brushOriginX, brushOriginY;     // brush phase 0..7 (painter; StoreTablePosition)
  WORD screenOriginX, screenOriginY;   // last screen position of the client origin
  void* tagManager;               // the host's tag manager of this table (table window)
  UndoBuffer undoState;           // the single undo step (commands)
  WORD faceTable, faceCount;      // FontFaceTable and its count (font face table)
  WORD formatClient;              // FormatClient index (number formats)
  DWORD graphWindow;              // kept for the host (BRAXELSETGRAPHWINDOW)
  WORD arrowKeysCommit, shiftDown, controlDown, resizing;  // (sheet window)
  char filePath[FILE_PATH_SIZE];  // NUL-terminated
  BYTE* manualColumnBreaks;       // PageBreakBitmaps (33, 2049, 33, 2049 bytes; cell store)
  BYTE* manualRowBreaks;
  BYTE* autoColumnBreaks;
  BYTE* autoRowBreaks;
  PageSetup pageSetup;            // print settings (pagination, page setup dialogs)
  void* objects;                  // embedded objects, in drawing order (data exchange)
  void* objectListTail;
  void* selectedObject;
  WORD measureOnPrinter;          // text is measured on the printer (fonts)
  LinkArray ddeLinks;             // root of the DDE link table, its servers (links)
  WORD linksNeedUpdate;           // a DDE link was added or changed (recalculation; links)
  std::int16_t cursorColumn, cursorRow;  // the active cell, 1-based
  std::int16_t anchorColumn, anchorRow;  // where a mouse selection started (sheet window)
  std::int16_t selectionKind;     // SelectionKind of the selection
  WORD mouseSelecting;            // (sheet window)
  CellRange visibleRange;         // first and last visible column and row
  CellRange selection;            // the selected range
  WORD hScrollMax, vScrollMax;    // last scroll maxima set (sheet window)
  WORD sizingRow, sizingColumn, sizingKind;  // border drag (sheet window)
  WORD sizingLineX, sizingLineY;  // (sheet window)
  WORD recordHeap;                // row and column records, directories, band table, bitmaps, styles
  WORD formatHeap;                // FontRunLists (cell formats)
  WORD recalcListHeap;            // RecalcList nodes (recalculation)
  WORD valueHeap;                 // the cells' ValueBlocks
  WORD cellIndexHeap;             // the rows' cell lists
  WORD* cellHeaps;                // BAND_HEAP_COUNT handles, one per band of 256 rows; 0 until used
  char tableName[TABLE_NAME_SIZE];  // "SHEET%d" or the file-name part of filePath
  HGLOBAL formatPoolEntries;      // CellFormatPool block (cell formats)
  WORD formatPoolCount;
  RunListHeader* runListHead;     // chain of the table's run lists (cell formats)
  RunListHeader* runListTail;
  void* styleListHead;            // (named styles)
  void* styleTable;
  void* fillList;                 // fill-definition list object of the suite's dialog library
  TextAttributes headingAttributes;  // font of the headings (painter)
  WORD rowHeaderWidth, columnHeaderHeight;  // heading strip sizes, logical (painter)
  BYTE pointMode[28];             // formula point-mode state (sheet window)
  WORD formatClientHeld;          // formatClient names a client this table registered (MakeTableFonts)
  void* cellIndex;                // the cell store's direct index of its cells, in cellIndexHeap (cells)
};

struct TableState {
  TableRecord* currentTable = nullptr;  // the current table; SelectTable, push and pop, the table window
  HWND currentTableWindow = 0;          // the window whose record is current (0 when none)
  HWND activeTableWindow = 0;           // the MDI-active table; the table window's activation
  TableRecord* savedTable = nullptr;    // the table PushTempTable replaced; push and pop
  TableRecord* tempTable = nullptr;     // the record PushTempTable made, null when none; push and pop
  HWND savedTableWindow = 0;            // currentTableWindow at the push; push and pop
  WORD tableSlots[MAX_TABLES] = {};     // slot n - 1 holds n while table n is open; the table window
  void* clipboardTagManager = nullptr;  // tag manager of the table last cut or copied; Cut, Copy,
  WORD clipboardTagHighlights = 0;      //   WM_DESTROYCLIPBOARD, ForgetTagManager
};
extern TableState tables;
void ResetTableState();  // tests only

// A zero-filled TableRecord from the DefaultHeap; null when there is no room (reported by the
// heap: a Throw while a recovery point is registered).
[[nodiscard]] TableRecord* AllocTableRecord();
// Returns a record of AllocTableRecord to the DefaultHeap.
void FreeTableRecord(TableRecord* table);

// 1 for a live window of the table windows' class TABLE_WINDOW_CLASS (core/lifecycle.h), else 0.
int IsTableWindow(HWND window);

// Makes the record of table window `window` current and selects its number-format client.
// Returns the previous currentTableWindow. Nothing changes for window 0, for the current window
// or for a window without record. The window is not checked to be a table window.
HWND SelectTable(HWND window);

// Empties the table of `window` and gives it its initial state: no cells, formats, styles,
// formulas, objects or links, a fresh face table and number-format client (no user codes, the
// default face alone); grid lines and automatic recalculation on, unchanged, A1 selected, named
// "SHEET<n>". 1, or 0 when the new cell store, face table or client could not be made (a later
// reset may make them) and for a window without record (nothing changes).
int ResetTable(HWND window);

// Gives `table` a fresh face table (the default face alone) and a number-format client of its own
// with the module's font callbacks, and selects that client. 1, or 0 when either could not be made
// (what was made stays, for DropTableFonts).
int MakeTableFonts(TableRecord* table);
// Destroys the table's face table and unregisters the client it registered; faceTable, faceCount
// and formatClient become 0. Nothing for a table that holds neither.
void DropTableFonts(TableRecord* table);

// Resets the flags, print options and undo step of currentTable and makes it a fresh cell store.
// The result of CreateCellStore.
int ResetTableView();

// Cursor, first visible cell and selection become A1; selectionKind SEL_CELLS.
void SelectHomeCell();

// Makes a fresh temporary record current (no windows), keeping the previous one in savedTable;
// it has a face table and a number-format client of its own (selected), and takes over
// clipboardTagManager and clipboardTagHighlights. 1, or 0 when the record, its fonts or its cell
// store could not be made: the current table and client are then as they were.
int PushTempTable();
// Frees the temporary record of a successful PushTempTable and makes savedTable current again
// with its window (also when another table was selected meanwhile) and its format client.
// Nothing when no temporary record is pushed (after a failed push too).
void PopTempTable();

// Copies the view state of currentTable; returns its selectionKind.
std::int16_t GetViewAndSelection(std::int16_t* cursorColumn, std::int16_t* cursorRow, CellRange* visible,
                                 CellRange* selection);
// Stores the new view state (visible range when given, selection, kind, cursor). With a visible
// range given and a sheet window, a change of the first visible cell, the selection, its kind or
// the cursor invalidates the sheet window, which repaints the cells and the selection feedback.
void SetViewAndSelection(std::int16_t column, std::int16_t row, const CellRange* newVisible,
                         const CellRange* newSelection, std::int16_t kind);

// Sets the print area of pageSetup from the selection: whole rows or columns restrict one
// direction; a cell range restricts both unless it spans a single column or row.
void SetPrintAreaFromSelection();

// Clears clipboardTagManager when it names `tagManager`, which is being deleted. Whoever deletes a
// table's tag manager calls it first.
void ForgetTagManager(const void* tagManager);

// The table number (window word 2) of a table window; 0 for window 0.
WORD GetTableNumber(HWND window);
// Takes the first free table-number slot: its number 1..12, or 0 when all 12 are in use.
WORD AcquireTableNumber();
// Frees the slot of table number `number` (nothing for numbers outside 1..12).
void ReleaseTableNumber(WORD number);

// The caption of the table window's tableWindow (at most 128 characters) into `text`, which
// holds TABLE_TEXT_MAX + 1 bytes; "" for a window without record. The current table stays.
char* GetTableWindowText(HWND window, char* text);

// Swaps the editing field of currentTable; the previous value.
WORD SetEditingFlag(WORD editing);
