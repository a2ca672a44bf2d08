// Services of the table window used by the sheet core.
#include "core/tablewnd.h"

#include <algorithm>
#include <cstring>

#include "core/table.h"
#include "platform/windows.h"

void BeginTableAccess() {}
void EndTableAccess() {}

void SetTableNameFromPath(HWND window) {
  TableRecord* table = window != 0 ? static_cast<TableRecord*>(GetWindowPtr(window, TWL_RECORD)) : nullptr;
  if (table == nullptr) table = tables.currentTable;
  if (table == nullptr) return;
  // A table without file keeps its name and its empty path: saving it asks for a name.
  if (table->filePath[0] == '\0') return;
  const std::size_t length = strnlen(table->filePath, sizeof table->filePath);
  std::size_t start = 0;
  for (std::size_t i = length - 1; i >= 1; --i) {
    if (table->filePath[i] == '\\') {
      start = i + 1;
      break;
    }
  }
  const std::size_t count = std::min(length - start, sizeof table->tableName - 1);
  std::memmove(table->tableName, table->filePath + start, count);
  table->tableName[count] = '\0';
}

void StoreTablePosition(HWND window) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const auto x = static_cast<WORD>(origin.x);
  const auto y = static_cast<WORD>(origin.y);
  table->brushOriginX = static_cast<WORD>((table->brushOriginX + x - table->screenOriginX) & 7);
  table->brushOriginY = static_cast<WORD>((table->brushOriginY + y - table->screenOriginY) & 7);
  table->screenOriginX = x;
  table->screenOriginY = y;
}
