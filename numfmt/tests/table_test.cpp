// Table records: the current table of several table windows, the reset to the empty table,
// temporary tables pushed and popped (also after a failed push), the clipboard's tag manager,
// table numbers, names from file paths, the print area from the selection and page breaks.
#include "core/table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cellformat.h"
#include "core/cells.h"
#include "core/fonts.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/subheap.h"
#include "numfmt/formattable.h"
#include "module/testreset.h"
#include "platform/kernel/memory.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "core/pagesetup.h"
#include "core/tablewnd.h"
#include "sheetui/undo.h"

namespace {

// Messages get default handling only, so creating or destroying a window here neither makes nor
// frees a table record. OpenTable and TearDown do that themselves.
LRESULT TestTableProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// The text of A1 in the current table.
std::string Text() {
  char buffer[64];
  GetCellText(1, 1, buffer, sizeof buffer);
  return buffer;
}

constexpr const char* TEST_TABLE_CLASS = "testTableClass";
// CreateWindow finds a class by its name and instance, so registration and every window have to
// use the same value.
constexpr HINSTANCE TEST_INSTANCE = 1;

// Each test gets a reset module and a registered window class, and opens as many tables as it
// needs. Most calls under test take no table and act on tables.currentTable, so which table was
// opened or selected last matters throughout.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleForTests();
    SetQuietMode(1);
    ASSERT_EQ(CreateDefaultHeap(), 1);
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = TestTableProc;
    // The extra bytes hold the record pointer and the table number that OpenTable stores in each
    // window. Without them there would be no room to store either.
    windowClass.cbWndExtra = TABLE_WINDOW_EXTRA;
    windowClass.hInstance = TEST_INSTANCE;
    windowClass.lpszClassName = TEST_TABLE_CLASS;
    ASSERT_NE(RegisterClass(&windowClass), 0);
    baseline = GetGlobalBlockCount();
  }
  void TearDown() override {
    // A test that stopped at an ASSERT may have left a failure pending, which must not hit the
    // clean-up.
    SetGlobalFailureCountdown(0);
    for (HWND window : windows) {
      // DestroyCellStore works on the current table, so each table is selected before it is freed.
      // The record goes after the store because it holds the store's handles, and the window goes
      // last because the record is found through it.
      SelectTable(window);
      DropTableFonts(tables.currentTable);
      DestroyCellStore();
      FreeTableRecord(tables.currentTable);
      DestroyWindow(window);
    }
    // The shared states are reset only after every table is gone, since freeing the tables still
    // uses them.
    ResetTableState();
    ResetNumberFormatState();
    ResetSubHeapState();
  }

  // A table window with a record, its number, its face table and number-format client and a fresh
  // cell store, as the table window makes it; the new table is current.
  HWND OpenTable() {
    const HWND window = CreateWindow(TEST_TABLE_CLASS, "", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, TEST_INSTANCE, nullptr);
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. After
    // a failure here the code therefore runs on.
    EXPECT_NE(window, 0);
    TableRecord* table = AllocTableRecord();
    EXPECT_NE(table, nullptr);
    // SelectTable finds a table only through this pointer; a window without it is ignored.
    SetWindowPtr(window, TWL_RECORD, table);
    // The record has to be current before the calls below, since SelectHomeCell and ResetTableView
    // take no table.
    tables.currentTable = table;
    tables.currentTableWindow = window;
    table->tableWindow = window;
    // Numbers start at 1 for each test, so the second table opened has number 2. A reset builds
    // the table's name from it.
    const WORD number = AcquireTableNumber();
    SetWindowWord(window, TWW_TABLE_NUMBER, number);
    table->pageSetup = pageSetups.defaultPageSetup;
    table->defaultColumnWidth = DEFAULT_COLUMN_WIDTH;
    table->defaultRowHeight = DEFAULT_ROW_HEIGHT;
    EXPECT_EQ(MakeTableFonts(table), 1);
    SelectHomeCell();
    EXPECT_EQ(ResetTableView(), 1);
    windows.push_back(window);
    return window;
  }

  // The windows that TearDown frees along with their records. A window without a record must not
  // be added: selecting it changes nothing, so the clean-up would free another table's record.
  // Such windows are destroyed by the test that makes them.
  std::vector<HWND> windows;
  int baseline = 0;
};

TEST_F(TableTest, SelectTableSwitchesTheCurrentRecord) {
  const HWND first = OpenTable();
  const HWND second = OpenTable();
  TableRecord* firstTable = static_cast<TableRecord*>(GetWindowPtr(first, TWL_RECORD));
  TableRecord* secondTable = static_cast<TableRecord*>(GetWindowPtr(second, TWL_RECORD));
  // SelectTable returns the window that was current before the call, so a caller can switch back
  // with it.
  EXPECT_EQ(SelectTable(first), second);
  EXPECT_EQ(tables.currentTable, firstTable);
  const double one = 1;
  // Cells are addressed by column, then row, and a number is passed by pointer.
  ASSERT_EQ(SetCellValue(2, 2, VALUE_NUMBER, &one), 1);
  EXPECT_EQ(SelectTable(second), first);
  EXPECT_EQ(tables.currentTable, secondTable);
  EXPECT_EQ(FindCell(2, 2, false), nullptr) << "the store of the first table only";
  ASSERT_EQ(SetCellValue(3, 3, VALUE_TEXT, "second"), 1);
  // Window 0, the current window and a window without record change nothing.
  EXPECT_EQ(SelectTable(0), second);
  EXPECT_EQ(SelectTable(second), second);
  const HWND bare = CreateWindow(TEST_TABLE_CLASS, "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, TEST_INSTANCE, nullptr);
  EXPECT_EQ(SelectTable(bare), second);
  EXPECT_EQ(tables.currentTable, secondTable);
  DestroyWindow(bare);
  // Switching back shows both directions: the first table still has its number, and the second
  // table's text did not reach it.
  SelectTable(first);
  EXPECT_EQ(*GetCellNumber(2, 2), 1.0);
  EXPECT_EQ(FindCell(3, 3, false), nullptr);
}

// Every part of the record is first given a value that differs from the empty table's, so that a
// field which the reset forgets is noticed. Two tables are opened so that the one being reset has
// number 2.
TEST_F(TableTest, ResetGivesTheEmptyTable) {
  OpenTable();
  const HWND window = OpenTable();
  TableRecord* table = tables.currentTable;
  // Rows 1, 8, 15 and so on up to 596 give 86 cells spread over the table, so that the store has
  // several blocks to free.
  for (int row = 1; row <= 600; row += 7) {
    ASSERT_EQ(SetCellValue(3, static_cast<std::int16_t>(row), VALUE_TEXT, "some text"), 1);
  }
  ASSERT_EQ(SetCellNumberFormat(5, 5, 12), 1);
  table->gridLines = 0;
  table->autoRecalc = 0;
  table->dataChanged = 1;
  table->recalcParity = 1;
  table->selection = CellRange{2, 2, 5, 9};
  table->selectionKind = SEL_COLUMNS;
  table->cursorColumn = 4;
  table->undoState.undoKind = UNDO_CLEAR;
  // The undo block belongs to the table once its handle is stored here, so the reset has to free
  // it as well as clear the handle.
  table->undoState.undoBlock = GlobalAlloc(GMEM_MOVEABLE, 100);
  std::strcpy(table->filePath, "C:\\WORK\\OLD.TBL");
  std::strcpy(table->tableName, "OLD.TBL");
  ASSERT_EQ(AddFaceName(&table->faceTable, &table->faceCount, "Courier New", 49), 1);
  // The second argument is the length of the code, 9 characters here. The result is a slot, or 255
  // when no code could be added.
  const BYTE slot = AddUserFormatCode("0.000 \"m\"", 9);
  ASSERT_NE(slot, 255);
  // User codes are numbered from 30, so slot 0 is code 30.
  const auto userCode = static_cast<BYTE>(30 + slot);
  // A code that does not exist is answered with the text of General. Equality with this string
  // after the reset therefore means that the user code is gone.
  const std::string general = GetQuotedFormatCode(FMT_GENERAL);
  ASSERT_NE(GetQuotedFormatCode(userCode), general);
  const WORD oldClient = table->formatClient;
  const int filledBlocks = GetGlobalBlockCount();

  ASSERT_EQ(ResetTable(window), 1);
  // A fresh face table and client: the default face alone, none of the user's codes, selected.
  EXPECT_EQ(table->faceCount, 1);
  char face[FACE_NAME_SIZE], fresh[FACE_NAME_SIZE];
  GetFaceName(table->faceTable, table->faceCount, 0, face);
  WORD freshCount = 0;
  // The default face is taken from a newly made table instead of a fixed name, so the test holds
  // whatever that face is. The extra table has to be destroyed again.
  const WORD freshTable = CreateFaceTable(&freshCount);
  GetFaceName(freshTable, freshCount, 0, fresh);
  DestroyFaceTable(freshTable);
  EXPECT_STREQ(face, fresh);
  EXPECT_EQ(table->formatClient, oldClient) << "the freed client's slot is taken again";
  EXPECT_EQ(numberFormats.currentClient, table->formatClient);
  EXPECT_EQ(GetQuotedFormatCode(userCode), general) << "the user code went with the old client";
  EXPECT_EQ(tables.currentTable, table);
  EXPECT_EQ(FindCell(3, 1, false), nullptr);
  // In an empty table the last used row is 1 but the last used column is 0, so the two cannot be
  // tested for emptiness in the same way.
  EXPECT_EQ(GetLastUsedRow(), 1);
  EXPECT_EQ(table->lastUsedColumn, 0);
  EXPECT_EQ(table->gridLines, 1);
  EXPECT_EQ(table->autoRecalc, 1);
  EXPECT_EQ(table->dataChanged, 0);
  EXPECT_EQ(table->recalcParity, 0);
  // The inner parentheses keep the commas of the braces from splitting the macro's arguments.
  EXPECT_EQ(table->selection, (CellRange{1, 1, 1, 1}));
  EXPECT_EQ(table->selectionKind, SEL_CELLS);
  EXPECT_EQ(table->cursorColumn, 1);
  EXPECT_EQ(table->cursorRow, 1);
  EXPECT_EQ(table->visibleRange.left, 1);
  EXPECT_EQ(table->visibleRange.top, 1);
  EXPECT_EQ(table->undoState.undoKind, UNDO_NONE);
  EXPECT_EQ(table->undoState.undoBlock, 0);
  // The file name is replaced by "SHEET" and the table number, which is 2 for the second window
  // opened.
  EXPECT_STREQ(table->tableName, "SHEET2");
  EXPECT_STREQ(table->filePath, "") << "a table without file keeps an empty path";
  EXPECT_EQ(table->pageSetup.printGridLines, 1);
  EXPECT_EQ(table->pageSetup.printBorders, 1);
  EXPECT_EQ(table->pageSetup.printShading, 1);
  EXPECT_EQ(table->formatPoolCount, 0);
  EXPECT_EQ(CheckCellStore(), nullptr);
  EXPECT_LT(GetGlobalBlockCount(), filledBlocks) << "the band heaps and the undo block went";
}

// Cleaning a table again and again: each clean table takes user codes as a new one does (a table
// holds at most 170), and the clients and faces of the old ones are freed.
TEST_F(TableTest, EveryResetStartsWithRoomForUserCodes) {
  const HWND window = OpenTable();
  TableRecord* table = tables.currentTable;
  // One reset comes before the count, so that both counts describe a table that has just been
  // reset.
  ASSERT_EQ(ResetTable(window), 1);
  const int localBlocks = GetLocalBlockCount();
  // 200 cycles exceed the 170 codes a table can hold. Codes left behind by earlier resets would
  // make a later addition return 255.
  for (int cycle = 0; cycle < 200; ++cycle) {
    // The text differs in every cycle, so no code repeats an earlier one.
    const std::string code = "0.00 \"u" + std::to_string(cycle) + "\"";
    ASSERT_NE(AddUserFormatCode(code.c_str(), static_cast<int>(code.size())), 255) << "cycle " << cycle;
    ASSERT_NE(AddFaceName(&table->faceTable, &table->faceCount, "Courier New", 49), 255);
    ASSERT_EQ(ResetTable(window), 1);
  }
  EXPECT_EQ(table->faceCount, 1);
  EXPECT_EQ(GetLocalBlockCount(), localBlocks);
}

TEST_F(TableTest, ResetReportsAStoreThatCannotBeMade) {
  const HWND window = OpenTable();
  // The next global allocation fails; 0 switches the countdown off again.
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(ResetTable(window), 0);
  SetGlobalFailureCountdown(0);
  // After the failure the table stays current but has no store, and its handles are cleared. Later
  // calls can tell this and refuse, even FindCell when asked to create a cell.
  TableRecord* table = tables.currentTable;
  EXPECT_EQ(table->recordHeap, 0);
  EXPECT_EQ(table->rowIndex, nullptr);
  EXPECT_EQ(FindCell(1, 1, true), nullptr) << "no store, no cells";
  const double one = 1;
  EXPECT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &one), 0);
  EXPECT_EQ(ResetTable(window), 1) << "a later reset makes the store";
  EXPECT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &one), 1);
  // A window without record empties nothing, not even the current table.
  const HWND bare = CreateWindow(TEST_TABLE_CLASS, "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, TEST_INSTANCE, nullptr);
  EXPECT_EQ(ResetTable(bare), 0);
  EXPECT_EQ(*GetCellNumber(1, 1), 1.0);
  DestroyWindow(bare);
}

TEST_F(TableTest, PushAndPopRestoreTheCurrentTable) {
  const HWND window = OpenTable();
  TableRecord* table = tables.currentTable;
  // A recognisable number, checked again after the pop: neither push nor pop may change the saved
  // table's client.
  table->formatClient = 7;
  ASSERT_EQ(SetCellValue(1, 1, VALUE_TEXT, "real"), 1);
  // The test compares only the address, so a plain int is enough as a tag manager.
  int tagManager = 0;
  tables.clipboardTagManager = &tagManager;
  tables.clipboardTagHighlights = 1;
  // Counted after the table is filled and just before the push, so any difference after the pop
  // comes from the temporary table.
  const int blocks = GetGlobalBlockCount();

  ASSERT_EQ(PushTempTable(), 1);
  TableRecord* temporary = tables.currentTable;
  EXPECT_NE(temporary, table);
  EXPECT_EQ(tables.savedTable, table);
  EXPECT_EQ(tables.currentTableWindow, window) << "the saved table's window stays named";
  // The temporary table has no window of its own. Code that goes from currentTableWindow to a
  // record therefore reaches the saved table, not the temporary one.
  EXPECT_EQ(temporary->tableWindow, 0);
  EXPECT_EQ(temporary->tagManager, &tagManager);
  EXPECT_EQ(temporary->showTagHighlights, 1);
  EXPECT_EQ(temporary->defaultColumnWidth, DEFAULT_COLUMN_WIDTH);
  EXPECT_EQ(temporary->defaultRowHeight, DEFAULT_ROW_HEIGHT);
  EXPECT_EQ(temporary->selection, (CellRange{1, 1, 1, 1}));
  // The std::string on one side makes this a comparison of characters instead of pointers.
  EXPECT_EQ(temporary->pageSetup.footer, std::string("&cPage &p"));
  EXPECT_EQ(FindCell(1, 1, false), nullptr) << "a fresh store";
  // A cell is stored so that the pop has contents to free besides the empty store.
  ASSERT_EQ(SetCellValue(2, 300, VALUE_TEXT, "scratch"), 1);
  // A second push is refused before it changes anything, because there is only one place to
  // remember a saved table.
  EXPECT_EQ(PushTempTable(), 0) << "one temporary table at a time";
  EXPECT_EQ(tables.currentTable, temporary);

  PopTempTable();
  EXPECT_EQ(tables.currentTable, table);
  EXPECT_EQ(tables.currentTableWindow, window);
  EXPECT_EQ(table->formatClient, 7);
  EXPECT_EQ(tables.savedTable, nullptr);
  EXPECT_EQ(Text(), "real");
  EXPECT_EQ(GetGlobalBlockCount(), blocks) << "the temporary table's heaps are gone";
  PopTempTable();
  EXPECT_EQ(tables.currentTable, table) << "a second pop does nothing";
}

TEST_F(TableTest, SelectingAndPoppingSelectTheFormatClient) {
  ResetNumberFormatState();
  const FontCallbackTable callbacks{};
  const HWND first = OpenTable();
  // This replaces the client that OpenTable gave the table, so each table has a separately
  // registered one.
  tables.currentTable->formatClient = RegisterFormatClient(&callbacks);
  const HWND second = OpenTable();
  tables.currentTable->formatClient = RegisterFormatClient(&callbacks);
  ASSERT_NE(tables.currentTable->formatClient, 255) << "the built-in codes must load";
  // The second table is current by now, so the first one's client is read through its window.
  const int firstClient = static_cast<TableRecord*>(GetWindowPtr(first, TWL_RECORD))->formatClient;
  const int secondClient = tables.currentTable->formatClient;
  ASSERT_NE(firstClient, secondClient);
  SelectTable(first);
  EXPECT_EQ(numberFormats.currentClient, firstClient);
  SelectTable(second);
  EXPECT_EQ(numberFormats.currentClient, secondClient);
  ASSERT_EQ(PushTempTable(), 1);
  // The pop has to select the saved table's client itself and cannot rely on the selection being
  // unchanged.
  SelectFormatClient(static_cast<WORD>(firstClient));  // what the temporary table's work may select
  PopTempTable();
  EXPECT_EQ(numberFormats.currentClient, secondClient);
  // The registered clients are dropped before callbacks goes out of scope.
  ResetNumberFormatState();
}

// What a clipboard or a transfer merges into a temporary table stays there: it has a face table and
// a number-format client of its own, freed by the pop.
TEST_F(TableTest, ATemporaryTableHasFacesAndCodesOfItsOwn) {
  OpenTable();
  TableRecord* table = tables.currentTable;
  const std::string general = GetQuotedFormatCode(FMT_GENERAL);
  // Face tables and clients are counted in local blocks, unlike the cell store, whose heaps show
  // in the global count.
  const int localBlocks = GetLocalBlockCount();
  ASSERT_EQ(PushTempTable(), 1);
  TableRecord* temporary = tables.currentTable;
  EXPECT_NE(temporary->faceTable, 0);
  EXPECT_EQ(temporary->faceCount, 1);
  EXPECT_NE(temporary->formatClient, table->formatClient);
  EXPECT_EQ(numberFormats.currentClient, temporary->formatClient);
  const BYTE slot = AddUserFormatCode("0.0 \"kg\"", 8);
  ASSERT_NE(slot, 255);
  const auto merged = static_cast<BYTE>(30 + slot);
  EXPECT_NE(GetQuotedFormatCode(merged), general);
  // The default face is 0, so the first face added gets index 1.
  EXPECT_EQ(AddFaceName(&temporary->faceTable, &temporary->faceCount, "Courier New", 49), 1);
  PopTempTable();
  EXPECT_EQ(numberFormats.currentClient, table->formatClient);
  EXPECT_EQ(GetQuotedFormatCode(merged), general) << "the source table has no such code";
  EXPECT_EQ(table->faceCount, 1);
  EXPECT_EQ(GetLocalBlockCount(), localBlocks) << "the temporary face table and client are freed";
}

TEST_F(TableTest, PopAfterAFailedPushKeepsTheRealTable) {
  OpenTable();
  TableRecord* table = tables.currentTable;
  ASSERT_EQ(SetCellValue(1, 1, VALUE_TEXT, "real"), 1);
  const int blocks = GetGlobalBlockCount();
  SetGlobalFailureCountdown(1);  // the first heap of the temporary store
  // A failed push has to undo its own work: it frees what it had allocated and makes the real
  // table current again before it returns.
  EXPECT_EQ(PushTempTable(), 0);
  SetGlobalFailureCountdown(0);
  EXPECT_EQ(tables.currentTable, table);
  EXPECT_EQ(GetGlobalBlockCount(), blocks) << "nothing of the temporary table is left";
  // Callers may pop without checking whether the push succeeded. With nothing pushed, the pop must
  // not touch the real table or its store.
  PopTempTable();
  EXPECT_EQ(tables.currentTable, table);
  EXPECT_EQ(Text(), "real");
  EXPECT_EQ(CheckCellStore(), nullptr);
}

// Each round makes a later allocation fail, until a push gets through with none failing. Every
// point at which the push can stop is thus tried once, and each must leave the real table current
// and the block count as it was.
TEST_F(TableTest, PushFailingAtEveryAllocationLeavesNothingBehind) {
  OpenTable();
  TableRecord* table = tables.currentTable;
  const int blocks = GetGlobalBlockCount();
  int n = 1;
  for (;; ++n) {
    // The limit keeps a push that can never succeed from looping for ever.
    ASSERT_LT(n, 40) << "the push never succeeded";
    SetHeapFailureCountdown(n);
    const int pushed = PushTempTable();
    // The countdown is stopped before any check, because after a successful push it may still be
    // pending and would hit a later allocation.
    SetHeapFailureCountdown(0);
    if (pushed == 1) break;
    EXPECT_EQ(tables.currentTable, table) << n;
    EXPECT_EQ(tables.tempTable, nullptr) << n;
    EXPECT_EQ(GetGlobalBlockCount(), blocks) << n;
  }
  // n is the first round that succeeded, so a value above 5 means that at least five different
  // allocations failed before it.
  EXPECT_GT(n, 5) << "the record, the band table, the bitmaps and the directories each failed once";
  PopTempTable();
  EXPECT_EQ(tables.currentTable, table);
  EXPECT_EQ(GetGlobalBlockCount(), blocks);
}

// The pop has to go by the remembered temporary record and not by tables.currentTable. Here the
// current table is the first one, and freeing that would destroy a real table while the temporary
// one stayed behind.
TEST_F(TableTest, PopFreesTheTemporaryRecordEvenWhenAnotherTableWasSelected) {
  const HWND first = OpenTable();
  const HWND second = OpenTable();
  TableRecord* secondTable = tables.currentTable;
  ASSERT_EQ(PushTempTable(), 1);
  SelectTable(first);  // code that selects a table while the temporary one is pushed
  PopTempTable();
  EXPECT_EQ(tables.currentTable, secondTable);
  EXPECT_EQ(tables.currentTableWindow, second) << "the window goes with its record";
  EXPECT_NE(GetWindowPtr(first, TWL_RECORD), nullptr);
  // The first table is selected again because CheckCellStore examines the current table only.
  SelectTable(first);
  EXPECT_EQ(CheckCellStore(), nullptr) << "the first table's store is untouched";
}

TEST_F(TableTest, ClipboardTagManagerIsForgottenWithItsTagManager) {
  int mine = 0, other = 0;
  tables.clipboardTagManager = &mine;
  tables.clipboardTagHighlights = 1;
  // Only the manager that is being forgotten clears the pointer; another one leaves it alone. The
  // highlight flag goes together with the pointer, so it never outlasts its manager.
  ForgetTagManager(&other);
  EXPECT_EQ(tables.clipboardTagManager, &mine);
  ForgetTagManager(&mine);
  EXPECT_EQ(tables.clipboardTagManager, nullptr);
  EXPECT_EQ(tables.clipboardTagHighlights, 0);
  // A temporary table pushed afterwards has no tag manager.
  OpenTable();
  ASSERT_EQ(PushTempTable(), 1);
  EXPECT_EQ(tables.currentTable->tagManager, nullptr);
  PopTempTable();
}

// Number n uses slot n - 1. The lowest free number is handed out first, so 2 returns as soon as it
// is released, before 4 is ever used.
TEST_F(TableTest, TableNumbersReuseTheFirstFreeSlot) {
  EXPECT_EQ(AcquireTableNumber(), 1);
  EXPECT_EQ(AcquireTableNumber(), 2);
  EXPECT_EQ(AcquireTableNumber(), 3);
  ReleaseTableNumber(2);
  EXPECT_EQ(tables.tableSlots[1], 0);
  EXPECT_EQ(AcquireTableNumber(), 2);
  for (WORD n = 4; n <= MAX_TABLES; ++n) EXPECT_EQ(AcquireTableNumber(), n);
  EXPECT_EQ(AcquireTableNumber(), 0) << "twelve tables at most";
  // 0 and 13 lie outside the slots and have to be ignored. The release of 12 then makes exactly
  // that number available.
  ReleaseTableNumber(0);
  ReleaseTableNumber(13);
  ReleaseTableNumber(12);
  EXPECT_EQ(AcquireTableNumber(), 12);
}

// The name is what follows the last backslash, so a path that ends in one gives an empty name. An
// empty path leaves the current name as it is.
TEST_F(TableTest, NamesComeFromTheFilePath) {
  const HWND window = OpenTable();
  TableRecord* table = tables.currentTable;
  struct Case {
    const char* path;
    const char* before;
    const char* name;
  } cases[] = {
      {"C:\\DATA\\BOOK.TBL", "SHEET1", "BOOK.TBL"},
      {"BOOK.TBL", "SHEET1", "BOOK.TBL"},
      {"", "SHEET1", "SHEET1"},
      {"\\ROOT.TBL", "SHEET1", "\\ROOT.TBL"},  // the first character is not searched
      {"C:\\DIR\\", "SHEET1", ""},
  };
  for (const Case& c : cases) {
    std::strcpy(table->filePath, c.path);
    std::strcpy(table->tableName, c.before);
    SetTableNameFromPath(window);
    EXPECT_STREQ(table->tableName, c.name) << c.path;
    EXPECT_STREQ(table->filePath, c.path) << "an empty path stays empty";
  }
}

TEST_F(TableTest, PrintAreaFollowsTheSelection) {
  OpenTable();
  TableRecord* table = tables.currentTable;
  // This cell makes column 6 and row 20 the last ones used, and they bound the print area wherever
  // the selection does not.
  ASSERT_EQ(SetCellValue(6, 20, VALUE_TEXT, "corner"), 1);
  // Ranges are given as left, top, right, bottom. A cell selection only one column wide or one row
  // high sets no print area, so the whole used range is printed. Selected rows 3 to 5 limit the
  // rows and run to column 6; selected columns 2 and 3 run down to row 20.
  struct Case {
    std::int16_t kind;
    CellRange selection;
    std::int16_t restrictColumns, restrictRows;
    CellRange area;
  } cases[] = {
      {SEL_CELLS, {2, 2, 2, 9}, 0, 0, {1, 1, 6, 20}},
      {SEL_CELLS, {2, 2, 4, 2}, 0, 0, {1, 1, 6, 20}},
      {SEL_CELLS, {2, 2, 4, 9}, 1, 1, {2, 2, 4, 9}},
      {SEL_ROWS, {1, 3, 256, 5}, 0, 1, {1, 3, 6, 5}},
      {SEL_COLUMNS, {2, 1, 3, 16384}, 1, 0, {2, 1, 3, 20}},
  };
  for (const Case& c : cases) {
    table->selectionKind = c.kind;
    table->selection = c.selection;
    SetPrintAreaFromSelection();
    EXPECT_EQ(table->pageSetup.restrictColumns, c.restrictColumns) << c.kind;
    EXPECT_EQ(table->pageSetup.restrictRows, c.restrictRows) << c.kind;
    EXPECT_EQ(table->pageSetup.printArea, c.area) << c.kind;
  }
}

// The third argument chooses columns (1) or rows (0), the fourth automatic (1) or manual (0)
// breaks. A break stands before its index, so index 1 can have none and index n uses bit n - 2.
// Columns end at 256 and rows at 16384; other indexes are refused with 0.
TEST_F(TableTest, PageBreakBits) {
  OpenTable();
  TableRecord* table = tables.currentTable;
  EXPECT_EQ(AccessPageBreak(1, BREAK_SET, 1, 0), 0);
  EXPECT_EQ(table->manualColumnBreaks[0], 0);
  EXPECT_EQ(AccessPageBreak(257, BREAK_TEST, 1, 0), 0);
  EXPECT_EQ(AccessPageBreak(16385, BREAK_SET, 0, 0), 0);
  EXPECT_EQ(AccessPageBreak(2, BREAK_SET, 0, 1), 1);
  // Row 2 is the first that can have a break, so it uses bit 0 of byte 0.
  EXPECT_EQ(table->autoRowBreaks[0], 0x01);
  EXPECT_EQ(AccessPageBreak(16384, BREAK_SET, 0, 0), 1);
  // 16382 / 8 gives byte 2047 with 6 left over, and bit 6 is 0x40.
  EXPECT_EQ(table->manualRowBreaks[2047], 0x40);  // bit 16382
  // The result is the state after the call, so two toggles give 1 and then 0.
  EXPECT_EQ(AccessPageBreak(10, BREAK_TOGGLE, 1, 0), 1);
  EXPECT_EQ(AccessPageBreak(10, BREAK_TOGGLE, 1, 0), 0);
  EXPECT_EQ(AccessPageBreak(256, BREAK_SET, 1, 1), 1);
  EXPECT_EQ(AccessPageBreak(256, BREAK_CLEAR, 1, 1), 0);
  // The breaks set on columns 10 and 256 are cleared by now. The counts below see only column 5,
  // automatic, and column 9, of both kinds.
  AccessPageBreak(5, BREAK_SET, 1, 1);
  AccessPageBreak(9, BREAK_SET, 1, 0);
  AccessPageBreak(9, BREAK_SET, 1, 1);
  // The count includes the given index: up to 8 there is only the break at 5, and up to 9 there
  // are two.
  EXPECT_EQ(CountPageBreaks(8, 1), 1);
  EXPECT_EQ(CountPageBreaks(9, 1), 2) << "a manual and an automatic break count once";
  EXPECT_EQ(CountPageBreaks(300, 1), 0);
  EXPECT_EQ(FindPrevPageBreak(8, 1), 5);
  // With no break at or before the index the answer is 1, the start of the table. The next line
  // shows that a break at the index itself is found.
  EXPECT_EQ(FindPrevPageBreak(4, 1), 1);
  EXPECT_EQ(FindPrevPageBreak(16384, 0), 16384);
}

TEST_F(TableTest, WindowTextOfATableLeavesTheCurrentTable) {
  const HWND first = OpenTable();
  const HWND second = OpenTable();
  SetWindowText(first, "First table");
  // The buffer must have room for the longest text and its terminator.
  char text[TABLE_TEXT_MAX + 1];
  EXPECT_STREQ(GetTableWindowText(first, text), "First table");
  EXPECT_EQ(tables.currentTableWindow, second);
  const HWND bare = CreateWindow(TEST_TABLE_CLASS, "bare", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, TEST_INSTANCE, nullptr);
  // A window without a record gives an empty text, although this one has the title "bare".
  EXPECT_STREQ(GetTableWindowText(bare, text), "");
  DestroyWindow(bare);
  // The result is the previous state of the flag, which lets a caller put it back.
  EXPECT_EQ(SetEditingFlag(1), 0);
  EXPECT_EQ(SetEditingFlag(0), 1);
}

}  // namespace
