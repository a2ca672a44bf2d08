// The single undo step of a table: recording, restoring, discarding and the Undo item.
#include "sheetui/undo.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/cellformat.h"
#include "core/cells.h"
#include "core/guards.h"
#include "core/limits.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "formula/refadjust.h"
#include "platform/kernel/memory.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "sheetui/entry.h"

UndoState undo;
RangeStreamHooks rangeStreamHooks;

void ResetUndoState() { undo = UndoState{}; }

namespace {

TableRecord* T() { return tables.currentTable; }

constexpr UINT BLOCK_FLAGS = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Clears undoRestoring however UndoLastStep is left (a Throw from the reader or the recalculation).
class RestoringScope {
 public:
  RestoringScope() { undo.undoRestoring = 1; }
  ~RestoringScope() { undo.undoRestoring = 0; }
  RestoringScope(const RestoringScope&) = delete;
  RestoringScope& operator=(const RestoringScope&) = delete;
};

bool Extends(BYTE current, BYTE kind) {
  return (kind == UNDO_REPLACE_ALL && current == UNDO_REPLACE_ALL) ||
         (kind == UNDO_MOVE_SOURCE && current == UNDO_MOVE_TARGET);
}

// The lines of a range: columns for range kind 2, rows otherwise.
std::int16_t FirstLine(const CellRange& range, bool columns) { return columns ? range.left : range.top; }
std::int16_t LastLine(const CellRange& range, bool columns) { return columns ? range.right : range.bottom; }

// Appends the sizes of the range's lines to the block (a new one when 0): two bytes a line plus
// three spare bytes. The block, or 0 (after freeing it) when it cannot grow or be locked.
HGLOBAL SaveLineSizes(HGLOBAL block, const CellRange& range, bool columns, DWORD* length) {
  const int first = FirstLine(range, columns), last = LastLine(range, columns);
  const DWORD lines = last >= first ? static_cast<DWORD>(last - first + 1) : 0;
  const DWORD growth = 2 * lines + 3;
  HGLOBAL grown = block == 0 ? GlobalAlloc(BLOCK_FLAGS, *length + growth) : GlobalReAlloc(block, *length + growth, BLOCK_FLAGS);
  if (grown == 0) {
    if (block != 0) GlobalFree(block);
    return 0;
  }
  BYTE* bytes = static_cast<BYTE*>(GlobalLock(grown));
  if (bytes == nullptr) {
    GlobalFree(grown);
    return 0;
  }
  BYTE* out = bytes + *length;
  for (int line = first; line <= last; ++line, out += 2) {
    const auto i = static_cast<std::int16_t>(line);
    const std::int32_t size = columns ? SumColumnWidthsTwips(i, i) : SumRowHeightsTwips(i, i);
    WriteLE16(out, static_cast<WORD>(std::clamp<std::int32_t>(size, 0, 0xFFFF)));
  }
  GlobalUnlock(grown);
  T()->undoState.undoSizesOffset = *length;
  *length += growth;
  return grown;
}

// Sets every line of the range back from the array and invalidates the grid from the first
// visible line. `end` bounds the array.
void RestoreLineSizes(const BYTE* sizes, const BYTE* end, const CellRange& range, bool columns) {
  TableRecord* table = T();
  const int first = FirstLine(range, columns), last = LastLine(range, columns);
  for (int line = first; line <= last && sizes + 2 <= end; ++line, sizes += 2) {
    const auto i = static_cast<std::int16_t>(line);
    if (columns) {
      SetColumnWidth(i, ReadLE16(sizes));
    } else {
      SetRowHeight(i, ReadLE16(sizes));
    }
  }
  if (table->gridWindow == 0) return;
  if (columns) {
    InvalidateAllColumns(table->gridWindow);
  } else {
    InvalidateRowsFrom(table->gridWindow, table->visibleRange.top, table->visibleRange.top);
  }
}

void ClearRangeCellFormats(const CellRange& range) {
  ResetFormatChangeCache();
  for (CellRecord* cell = FirstCellInRange(&range); cell != nullptr; cell = NextCellInRange(cell)) {
    ChangeFormat(&cell->formatId, FC_CLEAR, 0, 0, 0);
  }
}

// A cell that holds neither a value nor a format of its own is dropped: the undo of a format
// change gives back the cells its change had to make, so that rows' and columns' formats show
// through them again. The cells are collected first: no walk is live while they are deleted.
void DropEmptyCells(const CellRange& range) {
  CellRange used = range;
  used.bottom = std::min(used.bottom, GetLastUsedRow());
  used.right = std::min<std::int16_t>(used.right, static_cast<std::int16_t>(T()->lastUsedColumn + 1));
  if (used.left > used.right || used.top > used.bottom) return;
  std::vector<std::pair<std::int16_t, std::int16_t>> empty;
  for (int row = used.top; row <= used.bottom; ++row) {
    for (int column = used.left; column <= used.right; ++column) {
      const auto c = static_cast<std::int16_t>(column), r = static_cast<std::int16_t>(row);
      const CellRecord* cell = FindCell(c, r, false);
      if (cell != nullptr && cell->formatId == 0 && GetValueKind(c, r) == VALUE_EMPTY) empty.emplace_back(c, r);
    }
  }
  for (const auto& [c, r] : empty) DeleteCells(c, r, c, r);
}

// The cell part of a range of a kind: whole rows span the columns, whole columns the rows.
CellRange CellsOf(const CellRange& range, std::int16_t kind) {
  CellRange cells = range;
  if (kind == SEL_ROWS) {
    cells.left = 1;
    cells.right = MAX_COLUMNS;
  } else if (kind == SEL_COLUMNS) {
    cells.top = 1;
    cells.bottom = MAX_ROWS;
  }
  return cells;
}

// Clears the range by its kind and reads the snapshot back over it. The reader's result.
int ClearAndRead(const UndoBuffer& step, const CellRange& range, bool clear) {
  const bool format = step.undoKind == UNDO_FORMAT;
  if (clear) {
    switch (step.undoRangeKind) {
      case SEL_ROWS: ResetRows(range.top, range.bottom, format ? 0 : 1); break;
      case SEL_COLUMNS: ResetColumns(range.left, range.right, format ? 0 : 1); break;
      case SEL_CELLS:
        if (!format) DeleteCells(range.left, range.top, range.right, range.bottom);
        break;
      case SEL_TABLE:
        // Only a format change covers the whole table: rows and columns drop their formats.
        if (format) {
          ResetRows(1, MAX_ROWS, 0);
          ResetColumns(1, MAX_COLUMNS, 0);
        }
        break;
      default: break;
    }
    // The formats of the range's stored cells go; the snapshot brings back those they had.
    if (format && step.undoRangeKind >= SEL_ROWS && step.undoRangeKind <= SEL_TABLE) {
      ClearRangeCellFormats(CellsOf(range, step.undoRangeKind));
    }
  }
  if (rangeStreamHooks.readRangeSnapshot == nullptr) return 0;
  const int result = rangeStreamHooks.readRangeSnapshot(step.undoBlock, &range, step.undoRangeKind, !format);
  if (format && clear) DropEmptyCells(CellsOf(range, step.undoRangeKind));
  return result;
}

}  // namespace

void DiscardUndo() {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return;
  UndoBuffer& step = table->undoState;
  if (step.undoBlock != 0) {
    GlobalFree(step.undoBlock);
    step.undoBlock = 0;
  }
  step.undoKind = UNDO_NONE;
}

int SaveUndoSnapshot(const CellRange* range, BYTE kind, std::int16_t rangeKind) {
  TableRecord* table = T();
  if (table == nullptr) return 0;
  UndoBuffer& step = table->undoState;
  const bool extend = step.undoBlock != 0 && Extends(step.undoKind, kind);
  if (extend) {
    if (kind == UNDO_REPLACE_ALL) {
      step.undoRange = CellRange{1, 1, static_cast<std::int16_t>(std::min(table->lastUsedColumn + 1, 256)),
                                 GetLastUsedRow()};
    }
  } else {
    DiscardUndo();
    step.undoSelectionKind = GetViewAndSelection(&step.undoCursorColumn, &step.undoCursorRow, &step.undoVisibleRange,
                                                 &step.undoSelection);
    step.undoRange = range != nullptr ? *range : step.undoSelection;
    step.undoRangeKind = rangeKind;
    undo.snapshotLength = 0;
  }
  if (kind == UNDO_NONE || kind == UNDO_UNUSED_9 || kind > UNDO_OBJECT_CUT || kind == UNDO_OBJECT_DELETE ||
      kind == UNDO_OBJECT_CUT) {
    // Objects keep their own blocks, which are not built here: nothing is recorded.
    if (!extend) step.undoKind = UNDO_NONE;
    return 0;
  }
  // What a range step snapshots: an appended recording adds its own range (a drag move's source).
  const CellRange snapshotRange = extend && kind == UNDO_MOVE_SOURCE && range != nullptr ? *range
                                  : extend && kind == UNDO_REPLACE_ALL && range != nullptr ? *range
                                                                                           : step.undoRange;
  HGLOBAL block = 0;
  if (kind == UNDO_SIZE) {
    DWORD length = 0;
    block = SaveLineSizes(0, snapshotRange, rangeKind == SEL_COLUMNS, &length);
  } else if (rangeStreamHooks.writeRangeSnapshot != nullptr) {
    const int flags = (extend ? 2 : 0) | (kind == UNDO_FORMAT ? 1 : 0);
    block = rangeStreamHooks.writeRangeSnapshot(extend ? step.undoBlock : 0, &snapshotRange, step.undoRangeKind,
                                                flags, &undo.snapshotLength);
    if (block != 0 && kind == UNDO_DELETE) {
      DWORD length = static_cast<DWORD>(GlobalSize(block));
      block = SaveLineSizes(block, snapshotRange, rangeKind == SEL_COLUMNS, &length);
    }
  }
  if (block == 0) {
    // An appended write that failed leaves the step's own block alone; the step is dropped.
    if (extend && step.undoBlock != 0) {
      GlobalFree(step.undoBlock);
      step.undoBlock = 0;
    }
    step.undoKind = UNDO_NONE;
    ShowMessage(tables.activeTableWindow != 0 ? tables.activeTableWindow : table->tableWindow, IDS_UNDO_FAILED);
    return 0;
  }
  step.undoBlock = block;
  if (!extend) step.undoKind = kind;
  return 1;
}

int UndoLastStep(HWND gridWindow) {
  TableRecord* table = T();
  if (table == nullptr) return 0;
  UndoBuffer& step = table->undoState;
  if (step.undoBlock == 0) return 0;
  int result = 0;
  {
    LockedGlobal lock(step.undoBlock);
    auto* bytes = static_cast<const BYTE*>(lock.get());
    if (bytes == nullptr) return 0;
    const BYTE* end = bytes + GlobalSize(step.undoBlock);
    RestoringScope restoring;
    SetViewAndSelection(step.undoCursorColumn, step.undoCursorRow, &step.undoVisibleRange, &step.undoSelection,
                        step.undoSelectionKind);
    const bool columns = step.undoRangeKind == SEL_COLUMNS;
    switch (step.undoKind) {
      case UNDO_DELETE: {
        const std::int16_t first = FirstLine(step.undoRange, columns);
        const auto count = static_cast<std::int16_t>(LastLine(step.undoRange, columns) - first + 1);
        if ((columns ? InsertColumns(first, count) : InsertRows(first, count)) == 0) break;
        AdjustFormulaRefs(first, columns ? 0 : 1, count);
        result = ClearAndRead(step, step.undoRange, true);
        if (result != 0 && step.undoSizesOffset < GlobalSize(step.undoBlock)) {
          RestoreLineSizes(bytes + step.undoSizesOffset, end, step.undoRange, columns);
          if (gridWindow != 0) UpdateWindow(gridWindow);
        }
        break;
      }
      case UNDO_SIZE:
        RestoreLineSizes(bytes, end, step.undoRange, columns);
        result = 1;
        break;
      case UNDO_REPLACE:
      case UNDO_REPLACE_ALL:
        result = ClearAndRead(step, step.undoRange, false);
        break;
      case UNDO_NONE:
      case UNDO_UNUSED_9:
        result = 1;
        break;
      default:
        result = ClearAndRead(step, step.undoRange, true);
        // A drag move: the same stream again for the dragged range.
        if (step.undoKind == UNDO_MOVE_TARGET) result = ClearAndRead(step, step.undoSelection, true) != 0 && result != 0;
        break;
    }
    if (step.undoKind != UNDO_SIZE && table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
  }
  const std::int16_t column = step.undoCursorColumn, row = step.undoCursorRow;
  const CellRange visible = step.undoVisibleRange, selection = step.undoSelection;
  if (result != 0) DiscardUndo();
  if (table->linksNeedUpdate != 0) PostMessage(table->tableWindow, TWM_UPDATE_LINKS, 1, 0);
  RestoringScope restoring;  // the recalculation may drop links of removed formulas without asking
  RecalcAndRedraw(gridWindow, column, row, &visible, &selection);
  return result;
}

WORD UndoMenuString(BYTE kind, std::int16_t rangeKind) {
  const bool columns = rangeKind == SEL_COLUMNS;
  switch (kind) {
    case UNDO_DELETE: return columns ? 4110 : 4109;
    case UNDO_SIZE: return columns ? 4108 : 4107;
    case UNDO_FORMAT: return 4114;
    case UNDO_PASTE: return 4112;
    case UNDO_CUT: return 4111;
    case UNDO_CLEAR: return 4113;
    case UNDO_FILL_DOWN:
    case UNDO_FILL_RIGHT: return 4115;
    case UNDO_ENTRY: return 4116;
    case UNDO_REPLACE: return 4117;
    case UNDO_REPLACE_ALL: return 4118;
    case UNDO_PASTE_LINK: return 4147;
    case UNDO_MOVE_TARGET: return 4212;
    case UNDO_SERIES_COPY: return 4213;
    case UNDO_SERIES_FILL: return 4214;
    case UNDO_OBJECT_DELETE: return 4215;
    case UNDO_OBJECT_CUT: return 4217;
    default: return IDS_UNDO_NOTHING;
  }
}

void SetUndoMenuText(HMENU menu, UINT commandId) {
  const TableRecord* table = T();
  if (table == nullptr || menu == 0) return;
  const UndoBuffer& step = table->undoState;
  const char* text = LoadUiString(UndoMenuString(step.undoKind, step.undoRangeKind));
  const UINT state = step.undoKind == UNDO_NONE ? MF_GRAYED : MF_ENABLED;
  ModifyMenu(menu, commandId, MF_BYCOMMAND | MF_STRING | state, commandId, text);
}

const char* CheckUndoStep() {
  const TableRecord* table = T();
  if (table == nullptr) return nullptr;
  const UndoBuffer& step = table->undoState;
  if ((step.undoKind == UNDO_NONE) != (step.undoBlock == 0)) return "undoKind and undoBlock disagree";
  if (undo.undoRestoring != 0) return "undoRestoring left set";
  return nullptr;
}
