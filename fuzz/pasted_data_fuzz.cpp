// Fuzz target of a paste of "BraxelCF" data from the clipboard. Input: one byte of choices, then
// the bytes of the native record stream as another program could have put them on the clipboard.
// The choices pick the target (a cell, a range, whole rows, whole columns, the table's corner),
// Paste Special options (operation, transposition) and whether the data keeps the target's
// formats. The paste goes through the range check, the shape rules and the record reader into a
// table with a few cells; its undo step is then restored. The cell store and the undo step must
// keep their invariants after every input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cells.h"
#include "core/table.h"
#include "exchange/files/reader.h"
#include "fuzz/started_module.h"
#include "platform/windows.h"
#include "sheetui/clipcmds.h"
#include "sheetui/undo.h"

namespace {

HWND window = 0;

void Start() { window = StartModuleWithTable([] {}); }

struct Target {
  CellRange range;
  std::int16_t kind;
};
constexpr Target kTargets[] = {
    {{3, 3, 3, 3}, SEL_CELLS},           {{2, 2, 9, 9}, SEL_CELLS},        {{1, 4, 256, 7}, SEL_ROWS},
    {{5, 1, 6, 16384}, SEL_COLUMNS},     {{256, 16384, 256, 16384}, SEL_CELLS},
    {{1, 1, 16, 64}, SEL_CELLS},         {{200, 16000, 256, 16384}, SEL_CELLS},
    {{1, 1, 1, 1}, SEL_CELLS},
};

void Check() {
  if (CheckCellStore() != nullptr || CheckUndoStep() != nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (window == 0) Start();
  if (size < 1 || size > 1 << 20) return 0;
  SelectTable(window);
  ResetTable(window);
  const double number = 2.5;
  SetCellValue(3, 3, VALUE_NUMBER, &number);
  SetCellValue(4, 5, VALUE_TEXT, "text");
  const std::uint8_t choices = data[0];
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size - 1));
  if (block == 0) return 0;
  if (size > 1) {
    std::memcpy(GlobalLock(block), data + 1, size - 1);
    GlobalUnlock(block);
  }
  const Target& target = kTargets[choices % std::size(kTargets)];
  TableRecord* table = tables.currentTable;
  table->selection = target.range;
  table->selectionKind = target.kind;
  table->cursorColumn = target.range.left;
  table->cursorRow = target.range.top;
  PasteSpecialOptions options;
  options.operation = static_cast<std::int16_t>((choices >> 4) % 5);
  options.transpose = static_cast<std::int16_t>((choices >> 3) & 1);
  const bool withOptions = (choices & 0x40) != 0;
  const bool formats = (choices & 0x80) == 0;
  CellRange redraw{};
  PasteRange(&target.range, target.kind, withOptions ? &options : nullptr, withOptions && options.transpose != 0, block,
             formats, &redraw);
  Check();
  UndoLastStep(table->gridWindow);
  Check();
  GlobalFree(block);
  return 0;
}
