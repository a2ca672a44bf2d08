// The current table and its selection from a table window.
#include "core/table.h"

#include "platform/windows.h"

TableState tables;

void ResetTableState() { tables = TableState{}; }

HWND SelectTable(HWND window) {
  const HWND previous = tables.currentTableWindow;
  if (window == 0 || window == previous) return previous;
  auto* record = static_cast<TableRecord*>(GetWindowPtr(window, TWL_RECORD));
  if (record == nullptr) return previous;
  tables.currentTable = record;
  tables.currentTableWindow = window;
  return previous;
}
