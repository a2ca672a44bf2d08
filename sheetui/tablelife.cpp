// The table window's creation, activation and destruction.
#include "sheetui/tablelife.h"

#include "core/cells.h"
#include "core/command.h"
#include "core/fonts.h"
#include "core/lifecycle.h"
#include "core/services.h"
#include "core/table.h"
#include "platform/windows.h"
#include "core/mapping.h"
#include "core/pagesetup.h"
#include "core/tablewnd.h"
#include "render/pagination.h"
#include "render/printing.h"
#include "core/settings.h"
#include "core/tablemessages.h"
#include "render/headings.h"

TableFileHooks tableFileHooks;

namespace {

TableRecord* RecordOf(HWND hwnd) { return static_cast<TableRecord*>(GetWindowPtr(hwnd, TWL_RECORD)); }

// Fills the new record of currentTable and makes its store; the children follow. 0 on failure
// (WM_DESTROY then frees whatever was made).
int InitialiseTable(HWND hwnd, TableRecord* table) {
  const WORD number = AcquireTableNumber();
  if (number == 0) return 0;
  SetWindowWord(hwnd, TWW_TABLE_NUMBER, number);
  table->tableWindow = hwnd;
  LoadDefaultPageTexts();
  table->pageSetup = pageSetups.defaultPageSetup;
  table->defaultColumnWidth = DEFAULT_COLUMN_WIDTH;
  table->defaultRowHeight = DEFAULT_ROW_HEIGHT;
  table->defaultColumnDisplayWidth = static_cast<WORD>(RoundWidthToPixels(static_cast<std::int16_t>(DEFAULT_COLUMN_WIDTH)));
  table->defaultRowDisplayHeight = static_cast<WORD>(RoundHeightToPixels(static_cast<std::int16_t>(DEFAULT_ROW_HEIGHT)));
  table->measureOnPrinter = 1;
  table->typingAllowed = 1;
  table->showTagHighlights = 1;
  table->headingAttributes = TextAttributes{};
  table->headingAttributes.pointSize = 10;
  if (ResetTable(hwnd) == 0) return 0;  // the cell store, fresh fonts, A1 selected, "SHEET<n>"
  table->controlStrip = CreateWindow(CONTROL_STRIP_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, 0,
                                     lifecycle.hostInstance, nullptr);
  table->gridWindow = CreateWindow(SHEET_WINDOW_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, 0,
                                   lifecycle.hostInstance, nullptr);
  if (table->controlStrip == 0 || table->gridWindow == 0) return 0;
  MeasureHeadingStrips(0);
  return 1;
}

void DestroyTable(HWND hwnd) {
  TableRecord* table = RecordOf(hwnd);
  if (table == nullptr) {
    tables.currentTableWindow = 0;
    return;
  }
  tables.currentTable = table;
  tables.currentTableWindow = hwnd;
  coreServices.terminateAllLinks(hwnd, &table->ddeLinks);
  if (table->tagManager != nullptr) {
    ForgetTagManager(table->tagManager);
    DELETETAGMAN(static_cast<TagManager*>(table->tagManager));
    table->tagManager = nullptr;
  }
  DropTableFonts(table);
  const WORD number = GetWindowWord(hwnd, TWW_TABLE_NUMBER);
  ReleaseTableNumber(number);
  SetWindowWord(hwnd, TWW_TABLE_NUMBER, 0);
  DestroyCellStore();
  SetWindowPtr(hwnd, TWL_RECORD, nullptr);
  FreeTableRecord(table);
  tables.currentTable = nullptr;
  tables.currentTableWindow = 0;
  if (tables.activeTableWindow == hwnd) tables.activeTableWindow = 0;
}

}  // namespace

LRESULT TABLEWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      TableRecord* table = nullptr;
      if (RunCommand([&] { table = AllocTableRecord(); }) != 0 || table == nullptr) return 0;
      SetWindowPtr(hwnd, TWL_RECORD, table);
      tables.currentTable = table;
      tables.currentTableWindow = hwnd;
      table->tagManager = NEWTAGMAN(hwnd);
      return DefMDIChildProc(hwnd, message, wParam, lParam) != 0 ? 1 : 0;
    }
    case WM_CREATE: {
      TableRecord* table = RecordOf(hwnd);
      if (table == nullptr) return -1;
      SelectTable(hwnd);
      int made = 0;
      if (RunCommand([&] { made = InitialiseTable(hwnd, table); }) != 0 || made == 0) return -1;
      return 0;
    }
    case WM_DESTROY:
      DestroyTable(hwnd);
      return 0;
    case WM_MDIACTIVATE:
      SelectTable(hwnd);
      if (wParam != 0) {
        tables.activeTableWindow = hwnd;
        InstallTableMenu(hwnd, 1);
      } else {
        if (tables.activeTableWindow == hwnd) tables.activeTableWindow = 0;
        InstallTableMenu(hwnd, 0);
      }
      return 0;
    case WM_MOVE:
      SelectTable(hwnd);
      StoreTablePosition(hwnd);
      return DefMDIChildProc(hwnd, message, wParam, lParam);
    case WM_SETFOCUS: {
      const TableRecord* table = RecordOf(hwnd);
      SelectTable(hwnd);
      DefMDIChildProc(hwnd, message, wParam, lParam);
      if (table != nullptr && table->gridWindow != 0) SetFocus(table->gridWindow);
      return 0;
    }
    case TWM_REFRESH:
    case TWM_INVALIDATE_RANGE: {
      const TableRecord* table = RecordOf(hwnd);
      SelectTable(hwnd);
      if (table == nullptr || table->gridWindow == 0) return 0;
      InvalidateRect(table->gridWindow, nullptr, TRUE);
      return 1;
    }
    case TWM_PAGINATE:
      SelectTable(hwnd);
      if (engineSettings.showPageBreaks != 0) RunCommand([] { ComputePageBreaks(1); });
      return 0;
    case WM_COMMAND:
      if (wParam == IDM_PRINT_NOW) {
        // Print now: the print area from the selection, every page, without the dialog.
        SelectTable(hwnd);
        RunCommand([] {
          SetPrintAreaFromSelection();
          PrintPages(1, 0, 0, PARITY_ALL);
        });
        return 0;
      }
      return DefMDIChildProc(hwnd, message, wParam, lParam);
    case TWM_LOAD_NATIVE: {
      SelectTable(hwnd);
      const char* path = reinterpret_cast<const char*>(lParam);
      if (tableFileHooks.openTableFile == nullptr || path == nullptr) return 0;
      int loaded = 0;
      if (RunCommand([&] { loaded = tableFileHooks.openTableFile(hwnd, path); }) != 0) return 0;
      if (loaded != 0) MeasureHeadingStrips(1);
      return loaded;
    }
    case TWM_LOAD_MEMORY: {
      SelectTable(hwnd);
      if (tableFileHooks.loadTableFromMemory == nullptr) return 0;
      int loaded = 0;
      if (RunCommand([&] { loaded = tableFileHooks.loadTableFromMemory(static_cast<HGLOBAL>(wParam)); }) != 0) return 0;
      if (loaded != 0) MeasureHeadingStrips(1);
      return loaded;
    }
    case TWM_SAVE_MEMORY: {
      SelectTable(hwnd);
      auto* handle = reinterpret_cast<WORD*>(lParam);
      if (tableFileHooks.saveTableToMemory == nullptr || handle == nullptr) return 0;
      DWORD size = 0;
      HGLOBAL block = 0;
      if (RunCommand([&] { tableFileHooks.saveTableToMemory(hwnd, &size, &block, wParam != 0); }) != 0) return 0;
      *handle = block;
      return block != 0 ? static_cast<LRESULT>(size) : 0;
    }
    default:
      return DefMDIChildProc(hwnd, message, wParam, lParam);
  }
}

const char* CheckTableWindows() {
  if (tables.activeTableWindow != 0 && IsTableWindow(tables.activeTableWindow) == 0) {
    return "the active table window is not a table window";
  }
  for (WORD number = 1; number <= MAX_TABLES; ++number) {
    if (tables.tableSlots[number - 1] != 0 && tables.tableSlots[number - 1] != number) return "a table slot holds another number";
  }
  return nullptr;
}

void InstallTableMenu(HWND tableWindow, int activate) {
  if (lifecycle.activateCallback == nullptr) return;
  HostHookRecord hook{lifecycle.frameHook, 0, lifecycle.moduleInstance};
  if (activate != 0) {
    lifecycle.activateCallback(tableWindow, lifecycle.moduleMenu, lifecycle.moduleAccelerators, lifecycle.windowMenu,
                               &hook);
  } else {
    lifecycle.activateCallback(0, 0, 0, 0, &hook);
  }
}
