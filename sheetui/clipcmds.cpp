// The clipboard commands and the copies inside a table.
#include "sheetui/clipcmds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cellformat.h"
#include "core/cells.h"
#include "core/formularecord.h"
#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/limits.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "formula/compiler.h"
#include "formula/keywords.h"
#include "formula/refadjust.h"
#include "platform/kernel/memory.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "core/settings.h"
#include "sheetui/cmddlg.h"
#include "sheetui/entry.h"
#include "sheetui/rangecmds.h"
#include "sheetui/tablecommands.h"
#include "sheetui/undo.h"

// Holds the handle of the block that GetClipboardAsNative last made. That block is owned here, not
// by the function's caller: it is freed when a PendingBlock goes out of scope, when the next
// clipboard read replaces it, or by ResetClipboardState.
ClipboardState clipboardState;

void ResetClipboardState() {
  // The handle must be freed before the state is overwritten; the assignment below would otherwise
  // lose the last reference to the block.
  if (clipboardState.pendingPasteBlock != 0) GlobalFree(clipboardState.pendingPasteBlock);
  clipboardState = ClipboardState{};
}

namespace {

// The clipboard takes movable memory, so blocks that may end up there are allocated this way and
// must be locked before their bytes are touched.
constexpr UINT BLOCK_FLAGS = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr int LINK_KEYWORD = 62;  // the keyword of OP_EXTERNAL (formula/opcodes.h)
constexpr std::int16_t COLUMNS = MAX_COLUMNS, ROWS = MAX_ROWS;

// Read afresh at each use and null when there is no current table. A function that lets a dialog
// run has to ask again afterwards instead of keeping its old pointer.
TableRecord* T() { return tables.currentTable; }

HWND MessageOwner() {
  const TableRecord* t = T();
  return t != nullptr && t->tableWindow != 0 ? t->tableWindow : lifecycle.hostFrameWindow;
}

// The sum is passed in as int and narrowed after the clamp, so an extent running past the table's
// edge ends at the edge: columns 2 to 4 placed at column 5 give 5 + 4 - 2 = 7, or the limit if
// that is smaller.
std::int16_t Cap(int value, int limit) { return static_cast<std::int16_t>(std::clamp(value, 1, limit)); }

bool IsSingle(const CellRange& r) { return r.left == r.right && r.top == r.bottom; }

// The data range of outside bytes: inside the table and in order, and a known kind.
bool ValidDataRange(const CellRange& d, std::int16_t kind) {
  if (kind != SEL_ROWS && kind != SEL_COLUMNS && kind != SEL_CELLS && kind != SEL_TABLE && kind != SEL_OBJECT) return false;
  // The paste code relies on this order. PasteLines and PasteCells divide by the data's size and
  // step by it, and a range with top 5 and bottom 4 would make that size 0.
  return d.left >= 1 && d.left <= d.right && d.right <= COLUMNS && d.top >= 1 && d.top <= d.bottom && d.bottom <= ROWS;
}

// Frees the paste's converted clipboard block however the paste ends.
class PendingBlock {
 public:
  PendingBlock() = default;
  // Runs on each return path of the function that declares it, so early returns need no cleanup. A
  // block handed to PasteRange by its caller is not recorded in clipboardState by that call and
  // stays the caller's.
  ~PendingBlock() {
    if (clipboardState.pendingPasteBlock != 0) {
      GlobalFree(clipboardState.pendingPasteBlock);
      clipboardState.pendingPasteBlock = 0;
    }
  }
  // Copying is barred because the first copy to die would free the block while the paste still
  // reads it.
  PendingBlock(const PendingBlock&) = delete;
  PendingBlock& operator=(const PendingBlock&) = delete;
};

// The used part of a range of a kind, as cells.
CellRange UsedCells(const CellRange& range, std::int16_t kind) {
  const TableRecord* t = T();
  CellRange r = range;
  // Whole rows carry no meaningful columns, and whole columns no meaningful rows, so the open
  // direction is first widened to the table and then cut back to the used part below. A range
  // beyond the used part comes out inverted, and the loops over it do nothing.
  if (kind == SEL_ROWS || kind == SEL_TABLE) {
    r.left = 1;
    r.right = COLUMNS;
  }
  if (kind == SEL_COLUMNS || kind == SEL_TABLE) {
    r.top = 1;
    r.bottom = ROWS;
  }
  r.right = std::min<std::int16_t>(r.right, static_cast<std::int16_t>(std::min(t->lastUsedColumn + 1, 256)));
  r.bottom = std::min(r.bottom, GetLastUsedRow());
  return r;
}

int Read(HGLOBAL block, const CellRange& target, const CellRange& data, std::int16_t targetKind, std::int16_t dataKind,
         const PasteSpecialOptions* options, BYTE flags) {
  // A stream hook that is not installed looks like a failed read. Callers take 0 as the end of the
  // paste, whichever it was.
  if (rangeStreamHooks.readTransferBlock == nullptr) return 0;
  return rangeStreamHooks.readTransferBlock(block, &target, &data, targetKind, dataKind, options, flags);
}

// With formats the lines are reset because the incoming data brings its own; without, they go
// through the Clear functions. The last argument 0 is what sets these calls apart from the ones in
// ClearByOptions, which pass 1.
void ClearLines(bool rows, std::int16_t first, std::int16_t last, bool formats) {
  if (rows) {
    if (formats) {
      ResetRows(first, last, 1);
    } else {
      ClearRows(first, last, 0);
    }
  } else if (formats) {
    ResetColumns(first, last, 1);
  } else {
    ClearColumns(first, last, 0);
  }
}

void ClearCells(const CellRange& r, bool formats) {
  if (formats) {
    DeleteCells(r.left, r.top, r.right, r.bottom);
  } else {
    ClearRange(&r, 0);
  }
}

// Clears by the Clear and Cut Options by kind; 0 for a kind that has no cells.
int ClearByOptions(const CellRange& r, std::int16_t kind) {
  switch (kind) {
    case SEL_ROWS: ClearRows(r.top, r.bottom, 1); return 1;
    case SEL_COLUMNS: ClearColumns(r.left, r.right, 1); return 1;
    case SEL_CELLS: ClearRange(&r, 1); return 1;
    default: return 0;
  }
}

void Redraw(TableRecord* t) {
  // The test for a window matters: InvalidateRect with a null window handle makes the system
  // repaint all windows. The call just marks the area, and the painting comes later.
  if (t->gridWindow != 0) InvalidateRect(t->gridWindow, nullptr, TRUE);
}

// One paste of whole rows (rows true) or whole columns of native data.
int PasteLines(HGLOBAL block, bool rows, const CellRange& T0, const CellRange& d, std::int16_t targetKind, std::int16_t k,
               const PasteSpecialOptions* options, BYTE flags, bool single, CellRange* redraw) {
  const TableRecord* t = T();
  // The size less one, as in the range itself: data rows 3 to 5 give 2, and a copy starting at
  // line b ends at b + dSize.
  const int dSize = rows ? d.bottom - d.top : d.right - d.left;
  const int first = rows ? T0.top : T0.left, last = rows ? T0.bottom : T0.right;
  const int limit = rows ? ROWS : COLUMNS;
  const bool formats = (flags & READ_KEEP_TARGET_FORMATS) == 0;
  // Builds the range of whole lines a to b, running across the full table in the other direction,
  // so the rest of the function can treat rows and columns alike.
  auto lines = [&](int a, int b) {
    return rows ? CellRange{1, static_cast<std::int16_t>(a), COLUMNS, static_cast<std::int16_t>(b)}
                : CellRange{static_cast<std::int16_t>(a), 1, static_cast<std::int16_t>(b), ROWS};
  };
  int end = last;
  // The target is larger than the data, so the data is repeated. The sizes must divide evenly: two
  // data rows into rows 1 to 6 (6 % 2 = 0) are read at 1, 3 and 5, while a target of 7 rows is
  // refused. With paste options there is no repeating.
  if (!single && last - first > dSize) {
    if (options != nullptr) {
      ShowMessage(MessageOwner(), IDS_PASTE_OPTIONS_LARGER);
      return 0;
    }
    if ((last - first + 1) % (dSize + 1) != 0) {
      ShowMessage(MessageOwner(), IDS_PASTE_SHAPE);
      return 0;
    }
    const CellRange all = lines(first, last);
    // One snapshot covers the whole target and is taken before the clearing, so a single undo
    // takes back all the copies. If a later read fails, the copies already made stay in the table.
    SaveUndoSnapshot(&all, UNDO_PASTE, k);
    ClearLines(rows, static_cast<std::int16_t>(first), static_cast<std::int16_t>(last), formats);
    for (int b = first; b + dSize <= last; b += dSize + 1) {
      if (Read(block, lines(b, b + dSize), d, targetKind, k, options, flags) == 0) return 0;
    }
  } else {
    // A one-cell target is just a starting point: the data spreads from it and is cut at the
    // table's edge. A larger target cuts the data instead: five rows pasted into rows 2 to 4 would
    // end at 6 and stop at 4.
    end = single ? std::min(first + dSize, limit) : std::min(first + dSize, last);
    const CellRange paste = lines(first, end);
    SaveUndoSnapshot(&paste, UNDO_PASTE, k);
    // With paste options the old contents are left in place for the reader, which receives the
    // options and the uncleared target.
    if (options == nullptr) {
      ClearLines(rows, static_cast<std::int16_t>(first), static_cast<std::int16_t>(formats ? end : last), formats);
    }
    if (Read(block, paste, d, targetKind, k, options, flags) == 0) return 0;
  }
  const CellRange& v = t->visibleRange;
  *redraw = rows ? CellRange{v.left, std::max<std::int16_t>(static_cast<std::int16_t>(first), v.top), v.right,
                             std::min<std::int16_t>(static_cast<std::int16_t>(end), v.bottom)}
                 : CellRange{std::max<std::int16_t>(static_cast<std::int16_t>(first), v.left), v.top,
                             std::min<std::int16_t>(static_cast<std::int16_t>(end), v.right), v.bottom};
  return 1;
}

int PasteCells(HGLOBAL block, const CellRange& T0, const CellRange& d, std::int16_t targetKind, const PasteSpecialOptions* options,
               bool transpose, BYTE flags, bool single, CellRange* redraw) {
  const TableRecord* t = T();
  const int dW = d.right - d.left, dH = d.bottom - d.top;
  const bool formats = (flags & READ_KEEP_TARGET_FORMATS) == 0;
  // A transposed paste needs a one-cell target; a selected area is refused before anything is
  // saved or cleared.
  if (!single && transpose) {
    ShowMessage(MessageOwner(), IDS_PASTE_SHAPE);
    return 0;
  }
  CellRange changed = T0;
  // One larger direction is enough to get here, but both must then divide evenly. Data 2 by 2
  // fills a target 6 wide and 4 high with six copies; data 3 rows high into a target 2 rows high
  // and twice as wide is refused, since 2 % 3 is not 0.
  if (!single && (T0.bottom - T0.top > dH || T0.right - T0.left > dW)) {
    if (options != nullptr) {
      ShowMessage(MessageOwner(), IDS_PASTE_OPTIONS_LARGER);
      return 0;
    }
    if ((T0.bottom - T0.top + 1) % (dH + 1) != 0 || (T0.right - T0.left + 1) % (dW + 1) != 0) {
      ShowMessage(MessageOwner(), IDS_PASTE_SHAPE);
      return 0;
    }
    SaveUndoSnapshot(&T0, UNDO_PASTE, SEL_CELLS);
    ClearCells(T0, formats);
    // Copies are laid row of copies by row of copies. The division test above guarantees that the
    // last one ends exactly on the target's edge.
    for (int top = T0.top; top + dH <= T0.bottom; top += dH + 1) {
      for (int left = T0.left; left + dW <= T0.right; left += dW + 1) {
        const CellRange copy{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                             static_cast<std::int16_t>(left + dW), static_cast<std::int16_t>(top + dH)};
        if (Read(block, copy, d, targetKind, SEL_CELLS, options, flags) == 0) return 0;
      }
    }
  } else {
    // One copy at the target's top-left; transposed, the data's rows become columns. The extent
    // never passes the table's edge.
    const int width = transpose ? dH : dW, height = transpose ? dW : dH;
    // Data 3 columns wide and 2 rows high has dW 2 and dH 1. Transposed to column 4, row 10, its
    // width is 1 and its height 2, so it covers columns 4 to 5 and rows 10 to 12.
    int right = T0.left + width, bottom = T0.top + height;
    if (single) {
      right = std::min(right, static_cast<int>(COLUMNS));
      bottom = std::min(bottom, static_cast<int>(ROWS));
    } else {
      right = std::min(right, static_cast<int>(T0.right));
      bottom = std::min(bottom, static_cast<int>(T0.bottom));
    }
    changed = CellRange{T0.left, T0.top, static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)};
    SaveUndoSnapshot(&changed, UNDO_PASTE, SEL_CELLS);
    if (options == nullptr) ClearCells(changed, formats);
    if (Read(block, changed, d, targetKind, SEL_CELLS, options, flags) == 0) return 0;
  }
  // When no changed cell is in view the caller gets an all-zero range, which lies outside the
  // 1-based cells.
  if (!IntersectRanges(redraw, &changed, &t->visibleRange)) *redraw = CellRange{};
  return 1;
}

// The display text of one cell for CF_TEXT: tabs and line ends inside it become blanks.
void AppendCellText(std::string* out, std::int16_t column, std::int16_t row) {
  CellView view{};
  // An empty cell adds no characters, but the caller still writes its tab, so later cells keep
  // their column.
  if (GetCellView(column, row, &view) == 0 || view.value == nullptr) return;
  char buffer[DISPLAY_TEXT_SIZE];
  BYTE isText = 0;
  const char* text = FormatCellDisplayText(&view, buffer, sizeof buffer, &isText, false);
  // A tab or line end kept inside a cell would be taken as a separator by whoever splits the text
  // again, as ConvertTextToNative does, and would shift the cells after it.
  for (const char* p = text; *p != '\0'; ++p) out->push_back(*p == '\t' || *p == '\r' || *p == '\n' ? ' ' : *p);
}

// The block belongs to the caller until SetClipboardData accepts it. A failed allocation or lock
// gives 0, with nothing left allocated.
HGLOBAL BlockOfBytes(const void* bytes, DWORD size) {
  const HGLOBAL block = GlobalAlloc(BLOCK_FLAGS | GMEM_DDESHARE, size);
  if (block == 0) return 0;
  LockedGlobal lock(block);
  if (lock.get() == nullptr) {
    GlobalFree(block);
    return 0;
  }
  std::memcpy(lock.get(), bytes, size);
  return block;
}

// Opens the clipboard for the host frame; message 4082 when another window holds it.
bool OpenClipboardForRead() {
  // Each true result must be matched by CloseClipboard; after false there is nothing to close.
  if (OpenClipboard(lifecycle.hostFrameWindow) != FALSE) return true;
  ShowMessage(MessageOwner(), IDS_CLIPBOARD_BUSY);
  return false;
}

}  // namespace

// ---- copy and cut ------------------------------------------------------------------------------

HGLOBAL RenderRangeText(const CellRange* range, std::int16_t kind) {
  if (range == nullptr || T() == nullptr) return 0;
  const CellRange r = UsedCells(*range, kind);
  std::string text;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int column = r.left; column <= r.right; ++column) {
      // Tabs stand between cells, not after them: three columns give two tabs, and the line end
      // below closes each row, the last one included.
      if (column > r.left) text.push_back('\t');
      AppendCellText(&text, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row));
    }
    text += "\r\n";
  }
  // The extra byte is the terminating NUL that CF_TEXT data must end with.
  return BlockOfBytes(text.c_str(), static_cast<DWORD>(text.size() + 1));
}

int CopyRangeToClipboard(const CellRange* range, std::int16_t kind) {
  TableRecord* t = T();
  if (t == nullptr || range == nullptr || lifecycle.cfBraxel == 0 || rangeStreamHooks.writeTransferBlock == nullptr) return 0;
  WaitCursor wait;
  // Both forms are built before the clipboard is opened. It is then held only briefly, and a
  // failed write leaves its old contents alone.
  const HGLOBAL native = rangeStreamHooks.writeTransferBlock(t->tableWindow, kind, range);
  if (native == 0) return 0;
  const HGLOBAL text = RenderRangeText(range, kind);
  if (OpenClipboard(t->tableWindow) == FALSE) {
    // The clipboard has taken neither block yet, so both are still owned here and must be freed.
    GlobalFree(native);
    if (text != 0) GlobalFree(text);
    ShowMessage(MessageOwner(), IDS_CLIPBOARD_BUSY);
    return 0;
  }
  // Emptying also makes the table window the clipboard's owner, which PasteLink later checks to
  // recognise data from the module's own tables.
  EmptyClipboard();
  // From here the system owns the handles and they must not be freed. The native form goes first
  // because programs that list the formats see them in the order they were set. The text is
  // optional: without it the copy still succeeds.
  SetClipboardData(lifecycle.cfBraxel, native);
  if (text != 0) SetClipboardData(CF_TEXT, text);
  CloseClipboard();
  return 1;
}

int CompleteCutCopy(const CellRange* range, std::int16_t rangeKind, bool cut) {
  TableRecord* t = T();
  if (t == nullptr || range == nullptr || lifecycle.cfBraxel == 0) return 0;
  WaitCursor wait;
  // The range must already be on the clipboard when this is called; nothing is copied here. A
  // plain copy has no more to do, while a cut goes on to clear the source.
  if (!cut) return 1;
  // The snapshot has to come before the clearing, or undo would have just the emptied cells to
  // restore.
  SaveUndoSnapshot(range, UNDO_CUT, rangeKind);
  if (ClearByOptions(*range, rangeKind) == 0) return 0;
  Redraw(t);
  RecalcAndRedraw(t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, range);
  t->dataChanged = 1;
  return 1;
}

// ---- formats and conversion --------------------------------------------------------------------

UINT FindPasteFormat() {
  // The native form wins when both are present, because it carries formats and formulas that the
  // text form has lost.
  if (lifecycle.cfBraxel != 0 && IsClipboardFormatAvailable(lifecycle.cfBraxel) != FALSE) return lifecycle.cfBraxel;
  if (IsClipboardFormatAvailable(CF_TEXT) != FALSE) return CF_TEXT;
  return 0;
}

// Needed because a handle from GetClipboardData belongs to the clipboard and must not be used
// after CloseClipboard. A null handle gives 0, so that call's result can be passed straight in.
HGLOBAL CopyGlobalBlock(HGLOBAL block) {
  if (block == 0) return 0;
  LockedGlobal source(block);
  if (source.get() == nullptr) return 0;
  const DWORD size = static_cast<DWORD>(GlobalSize(block));
  const HGLOBAL copy = GlobalAlloc(BLOCK_FLAGS, size);
  if (copy == 0) return 0;
  LockedGlobal target(copy);
  if (target.get() == nullptr) {
    GlobalFree(copy);
    return 0;
  }
  std::memcpy(target.get(), source.get(), size);
  return copy;
}

HGLOBAL ConvertTextToNative(const char* text, DWORD size) {
  if (text == nullptr || rangeStreamHooks.writeTransferBlock == nullptr) return 0;
  // The text is parsed into a temporary table, so the normal cell functions can build the native
  // block without touching the user's table. Each push must be matched by the pop at the end, so
  // no path between them may return.
  if (PushTempTable() == 0) return 0;
  HGLOBAL block = 0;
  int rows = 0, columns = 0;
  {
    int row = 1, column = 1;
    const char* end = text + size;
    const char* p = text;
    std::string field;
    BYTE value[MAX_FORMULA_RECORD + 16];
    auto store = [&] {
      // Empty fields and fields beyond the table's edge are dropped, not treated as errors.
      if (!field.empty() && row <= ROWS && column <= COLUMNS) {
        std::int16_t length = 0;
        BYTE formatId = 0;
        const BYTE kind = MakeEntryValue(field.c_str(), &length, value, &formatId);
        // Text is stored from the field itself, not from value, because MakeEntryValue cuts its
        // copy at ENTRY_PARSE_SIZE.
        const auto c = static_cast<std::int16_t>(column), r = static_cast<std::int16_t>(row);
        const bool stored = kind == VALUE_TEXT ? SetCellValue(c, r, VALUE_TEXT, field.c_str()) != 0
                            : kind != VALUE_EMPTY ? SetCellValue(c, r, kind, value) != 0
                                                  : false;
        // The extent grows just for cells really stored. The text "a", tab, "b", line end, tab,
        // "c" stores (1,1), (2,1) and (2,2) as column and row, so the block covers two columns and
        // two rows.
        if (stored) {
          rows = std::max(rows, row);
          columns = std::max(columns, column);
        }
      }
      field.clear();
    };
    for (; p < end && *p != '\0'; ++p) {
      if (*p == '\t') {
        store();
        ++column;
      } else if (*p == '\n' || *p == '\r') {
        store();
        // A carriage return with its line feed counts as one line end, and either character alone
        // counts too. Without the skip the pair would leave an empty row between lines.
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        ++row;
        column = 1;
        if (row > ROWS) break;
      } else if (field.size() < ENTRY_LINE_LIMIT) {
        // Characters beyond ENTRY_LINE_LIMIT are dropped, but the scan goes on, so the next
        // separator still starts the right cell.
        field.push_back(*p);
      }
    }
    // Stores a last field that no tab or line end closed. After a break at the last row this call
    // stores nothing, because row is already past the limit.
    store();
    if (rows > 0) {
      const CellRange range{1, 1, static_cast<std::int16_t>(columns), static_cast<std::int16_t>(rows)};
      block = rangeStreamHooks.writeTransferBlock(0, SEL_CELLS, &range);
    }
  }
  PopTempTable();
  return block;
}

HGLOBAL GetClipboardAsNative(bool* formatsIncluded) {
  const UINT format = FindPasteFormat();
  // With no usable format, or a busy clipboard, the function leaves here and changes neither
  // formatsIncluded nor the pending block.
  if (format == 0 || !OpenClipboardForRead()) return 0;
  HGLOBAL block = 0;
  const HANDLE data = GetClipboardData(format);
  if (data != 0) {
    if (format == CF_TEXT) {
      LockedGlobal text(data);
      if (text.get() != nullptr) block = ConvertTextToNative(static_cast<const char*>(text.get()), static_cast<DWORD>(GlobalSize(data)));
    } else {
      block = CopyGlobalBlock(data);
    }
  }
  CloseClipboard();
  // Plain text brings no cell formats, so the paste that follows keeps those of the target.
  if (formatsIncluded != nullptr) *formatsIncluded = format != CF_TEXT;
  // The returned handle is also recorded as pending and stays owned by clipboardState. The caller
  // must not free it, and the next call makes it invalid.
  if (clipboardState.pendingPasteBlock != 0) GlobalFree(clipboardState.pendingPasteBlock);
  clipboardState.pendingPasteBlock = block;
  return block;
}

// ---- paste -------------------------------------------------------------------------------------

int PasteRange(const CellRange* target, std::int16_t targetKind, const PasteSpecialOptions* options, bool transpose,
               HGLOBAL dataBlock, bool formatsIncluded, CellRange* redraw) {
  TableRecord* t = T();
  if (t == nullptr || rangeStreamHooks.readTransferRange == nullptr) return 0;
  // Declared before the clipboard is read, so the converted block lives until the function returns
  // and is freed on each way out.
  PendingBlock pending;
  HGLOBAL block = dataBlock;
  // No block means paste from the clipboard; the passed formatsIncluded is then replaced by what
  // the format found there says.
  if (block == 0) block = GetClipboardAsNative(&formatsIncluded);
  if (block == 0) return 0;
  const BYTE flags = formatsIncluded ? 0 : READ_KEEP_TARGET_FORMATS;
  WaitCursor wait;
  CellRange d{};
  std::int16_t k = rangeStreamHooks.readTransferRange(block, &d);
  if (k == 0) return 0;
  if (!ValidDataRange(d, k)) {
    ShowMessage(MessageOwner(), IDS_PASTE_SHAPE);
    return 0;
  }
  // Data of a whole table has no shape of its own and takes the target's kind, so it can be pasted
  // over rows, columns or cells.
  if (k == SEL_TABLE) k = targetKind;
  // Without a target the data goes back to the place it was copied from.
  const CellRange T0 = target != nullptr ? *target : d;
  const bool single = IsSingle(T0);
  // A one-cell target takes data of any known kind. A larger one must have the same kind, so rows
  // cannot go onto a block of cells. Whole rows and columns are never transposed.
  if ((!single && targetKind != k) || ((k == SEL_ROWS || k == SEL_COLUMNS) && transpose)) {
    ShowMessage(MessageOwner(), IDS_PASTE_SHAPE);
    return 0;
  }
  CellRange changed{};
  int result = 0;
  switch (k) {
    case SEL_ROWS:
    case SEL_COLUMNS:
      result = PasteLines(block, k == SEL_ROWS, T0, d, targetKind, k, options, flags, single, &changed);
      break;
    case SEL_CELLS:
      result = PasteCells(block, T0, d, targetKind, options, transpose, flags, single, &changed);
      break;
    case SEL_OBJECT:
      result = Read(block, T0, d, targetKind, k, nullptr, flags);
      break;
    default:
      result = 1;
      break;
  }
  // Written on failure too; the range is then all zero unless the paste got far enough to set it.
  if (redraw != nullptr) *redraw = changed;
  if (result != 0) {
    t->dataChanged = 1;
    Redraw(t);
    RecalcAndRedraw(t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &T0);
    ShowCellInEntryLine(t->entryLine, t->cursorColumn, t->cursorRow);
  }
  ShowStatusText(134);
  return result;
}

int PasteSelection() {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  if (FindPasteFormat() == 0) {
    MessageBeep(0);
    return 0;
  }
  // A copy, because PasteRange works through a pointer while the table's own record may change
  // under it.
  const CellRange selection = t->selection;
  CellRange redraw{};
  return PasteRange(&selection, t->selectionKind, nullptr, false, 0, true, &redraw);
}

int PasteStreamAtCell(HGLOBAL nativeBlock, std::int16_t column, std::int16_t row, bool formatsIncluded) {
  TableRecord* t = T();
  if (t == nullptr || nativeBlock == 0 || rangeStreamHooks.readTransferRange == nullptr) return 0;
  PendingBlock pending;
  CellRange d{};
  std::int16_t k = rangeStreamHooks.readTransferRange(nativeBlock, &d);
  if (k == 0 || !ValidDataRange(d, k)) return 0;
  if (k == SEL_TABLE) k = t->selectionKind;
  const bool formats = formatsIncluded;
  const BYTE flags = formats ? 0 : READ_KEEP_TARGET_FORMATS;
  // The data keeps its size and is cut at the table's edge: columns 2 to 4 and rows 1 to 3 placed
  // at column 5, row 7 give columns 5 to 7 and rows 7 to 9. For whole rows or columns just one
  // direction of this is used.
  const CellRange extent{column, row, Cap(column + d.right - d.left, COLUMNS), Cap(row + d.bottom - d.top, ROWS)};
  int result = 0;
  if (k == SEL_ROWS) {
    ClearLines(true, extent.top, extent.bottom, formats);
    result = Read(nativeBlock, CellRange{1, extent.top, COLUMNS, extent.bottom}, d, k, k, nullptr, flags);
  } else if (k == SEL_COLUMNS) {
    ClearLines(false, extent.left, extent.right, formats);
    result = Read(nativeBlock, CellRange{extent.left, 1, extent.right, ROWS}, d, k, k, nullptr, flags);
  } else if (k == SEL_CELLS) {
    ClearCells(formats ? extent : CellRange{column, row, column, row}, formats);
    result = Read(nativeBlock, extent, d, SEL_CELLS, SEL_CELLS, nullptr, flags);
  }
  if (result != 0) {
    t->dataChanged = 1;
    ShowCellInEntryLine(t->entryLine, column, row);
  }
  ShowStatusText(134);
  return result;
}

int FinishMoveRange(bool sameTable, std::int16_t column, std::int16_t row) {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  // The selection must still be the source here; column and row are the destination's top-left
  // cell. The copy is needed because the record's selection is replaced below.
  const CellRange s = t->selection;
  const CellRange d{column, row, Cap(column + s.right - s.left, COLUMNS), Cap(row + s.bottom - s.top, ROWS)};
  CellRange i{};
  // Columns 1 to 4, rows 1 to 4, moved to column 3, row 2 overlap in columns 3 to 4, rows 2 to 4.
  // Columns 1 to 2 are deleted first, then row 1. The ranges have the same size before the cut at
  // the edge, so at most one side per direction is left uncovered.
  if (sameTable && IntersectRanges(&i, &d, &s)) {
    // Only what the destination does not cover is emptied.
    if (s.left < i.left) {
      DeleteCells(s.left, s.top, static_cast<std::int16_t>(i.left - 1), s.bottom);
    } else if (i.right < s.right) {
      DeleteCells(static_cast<std::int16_t>(i.right + 1), s.top, s.right, s.bottom);
    }
    if (s.top < i.top) {
      DeleteCells(s.left, s.top, s.right, static_cast<std::int16_t>(i.top - 1));
    } else if (i.bottom < s.bottom) {
      DeleteCells(s.left, static_cast<std::int16_t>(i.bottom + 1), s.right, s.bottom);
    }
  } else if (ClearByOptions(s, t->selectionKind) == 0) {
    return 0;
  }
  // The cursor keeps its place within the moved range: cursor column 2 in a range moved from
  // column 1 to column 3 becomes 2 + 3 - 1 = 4.
  t->cursorColumn = Cap(t->cursorColumn + d.left - s.left, COLUMNS);
  t->cursorRow = Cap(t->cursorRow + d.top - s.top, ROWS);
  t->selection = d;
  Redraw(t);
  RecalcAndRedraw(t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &d);
  t->dataChanged = 1;
  return 1;
}

int PasteSpecialNative(CellRange* pastedRange) {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  const HWND window = t->tableWindow;
  int confirmed = 0;
  {
    // The dialog runs its own message loop, in which the current table can change. The table
    // record is therefore fetched again below, and the selection is read only after that.
    KeepCurrentTable keep;
    confirmed = RunPasteOptionsDialog(window, &commandDialogs.pasteSpecialOptions);
  }
  t = T();
  if (confirmed == 0 || t == nullptr) return 0;
  const PasteSpecialOptions& options = commandDialogs.pasteSpecialOptions;
  const CellRange selection = t->selection;
  CellRange redraw{};
  const int result = PasteRange(&selection, t->selectionKind, &options, options.transpose != 0, 0, true, &redraw);
  if (pastedRange != nullptr) *pastedRange = redraw;
  return result;
}

// ---- fill --------------------------------------------------------------------------------------

int FillFromCell(std::int16_t sourceColumn, std::int16_t sourceRow, std::int16_t firstColumn, std::int16_t firstRow,
                 std::int16_t lastColumn, std::int16_t lastRow) {
  const CellRecord* source = FindCell(sourceColumn, sourceRow, false);
  // A source with no content and the default format means the targets become empty as well, so
  // their records are deleted instead of filled with blanks.
  if (source == nullptr || (source->formatId == 0 && GetValueKind(sourceColumn, sourceRow) == VALUE_EMPTY)) {
    DeleteCells(firstColumn, firstRow, lastColumn, lastRow);
    return 1;
  }
  // The source's value and format once: storing into the targets may move cell records.
  std::vector<BYTE> data(65536 + 16);
  WORD length = 0;
  const BYTE kind = CopyValueData(source, data.data(), &length);
  const CellFormatId format = source->formatId;
  // A second buffer is needed for formulas alone; other kinds store the same bytes in each target.
  std::vector<BYTE> moved(kind == VALUE_FORMULA ? length + 16u : 0u);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const auto c = static_cast<std::int16_t>(column), r = static_cast<std::int16_t>(row);
      if (FindCell(c, r, true) == nullptr) return 0;
      const void* value = data.data();
      if (kind == VALUE_FORMULA) {
        // The offset is applied in place, so each target must start from the source's untouched
        // record. From source row 1, the target in row 3 is shifted by 2; working on an already
        // shifted copy would add the steps up.
        std::memcpy(moved.data(), data.data(), length);
        OffsetFormulaRefs(moved.data(), column - sourceColumn, row - sourceRow, false);
        value = moved.data();
      }
      if (SetCellValue(c, r, kind, value) == 0) return 0;
      // Looked up again because the store above may have moved the record. The old format is
      // released before the new one is referenced, which works because the ids differ and the
      // source cell holds its own reference.
      CellRecord* target = FindCell(c, r, false);
      if (target != nullptr && target->formatId != format) {
        ReleaseFormat(target->formatId);
        target->formatId = AddRefFormat(format);
      }
    }
  }
  return 1;
}

namespace {

int Fill(bool down, CellRange* redraw) {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  const std::int16_t kind = t->selectionKind;
  const std::int16_t whole = down ? SEL_COLUMNS : SEL_ROWS;
  // Filling down works on cells or whole columns, filling right on cells or whole rows. Other
  // selections fail here, before an undo snapshot is taken.
  if (kind != whole && kind != SEL_CELLS) return 0;
  CellRange s = t->selection;
  SaveUndoSnapshot(&s, down ? UNDO_FILL_DOWN : UNDO_FILL_RIGHT, kind);
  // A selection of whole lines is widened to the full table, so the source is the first row or
  // column and the fill runs to the last one. The snapshot above was taken with the unwidened
  // range and its kind.
  if (kind == whole) {
    if (down) {
      s.top = 1;
      s.bottom = ROWS;
    } else {
      s.left = 1;
      s.right = COLUMNS;
    }
  }
  int result = 0;
  {
    WaitCursor wait;
    if (down) {
      for (int c = s.left; c <= s.right; ++c) {
        const auto column = static_cast<std::int16_t>(c);
        // A selection one row high has nothing below its source. The result stays 0, and the
        // command reports that as a failed fill.
        if (s.top >= s.bottom) break;
        // Each column is filled from its own top cell: for columns 2 to 3, rows 2 to 5, the cell
        // in row 2 supplies rows 3 to 5 of the same column.
        result = FillFromCell(column, s.top, column, static_cast<std::int16_t>(s.top + 1), column, s.bottom);
        if (result == 0) break;
      }
    } else {
      for (int r = s.top; r <= s.bottom; ++r) {
        const auto row = static_cast<std::int16_t>(r);
        if (s.left >= s.right) break;
        result = FillFromCell(s.left, row, static_cast<std::int16_t>(s.left + 1), row, s.right, row);
        if (result == 0) break;
      }
    }
  }
  if (redraw != nullptr && !IntersectRanges(redraw, &t->selection, &t->visibleRange)) *redraw = CellRange{};
  // Done even after a failure, because lines filled before it keep their new contents.
  t->dataChanged = 1;
  Redraw(t);
  RecalcAndRedraw(t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &t->selection);
  ShowCellInEntryLine(t->entryLine, t->cursorColumn, t->cursorRow);
  return result;
}

}  // namespace

int FillDown(CellRange* redraw) { return Fill(true, redraw); }
int FillRight(CellRange* redraw) { return Fill(false, redraw); }

// ---- paste link --------------------------------------------------------------------------------

int BuildLinkFormula(char* text, const char* application, const char* topic, const char* item, int row, int column) {
  // The external reference's keyword (the link keyword of the formula texts) starts the text;
  // the brackets are the item's row, then its column, as the compiler reads them.
  const int n = std::snprintf(text, LINK_FORMULA_SIZE, "%s%s|%s|%s[%d][%d]", GetFormulaKeyword(LINK_KEYWORD), application,
                              topic, item, row, column);
  // snprintf returns the length it wanted to write, so a value of LINK_FORMULA_SIZE or more means
  // the text was cut; such a formula is refused.
  return n > 0 && n < LINK_FORMULA_SIZE ? 1 : 0;
}

namespace {

// The three NUL-terminated link strings of a block of `size` bytes, each 1..39 characters.
bool ReadLinkStrings(const char* bytes, DWORD size, const char* out[3]) {
  DWORD at = 0;
  for (int i = 0; i < 3; ++i) {
    const char* start = bytes + at;
    // The search is bounded by what is left of the block, so a string without its NUL is refused
    // instead of being read past the end.
    const void* nul = std::memchr(start, '\0', size - at);
    if (nul == nullptr) return false;
    const DWORD length = static_cast<DWORD>(static_cast<const char*>(nul) - start);
    if (length == 0 || length >= LINK_NAME_SIZE) return false;
    out[i] = start;
    // Strings "app", "doc" and "item" start at 0, 4 and 8. The first two must leave room for
    // another string, while the third may end exactly at the block's end. The pointers in out lead
    // into the block and are good only while it stays locked.
    at += length + 1;
    if (at >= size && i < 2) return false;
  }
  return true;
}

// The extent of the clipboard's data: the native range when there is one, else the lines and
// fields of its text, else one cell.
CellRange ClipboardDataExtent() {
  CellRange extent{1, 1, 1, 1};
  // A clipboard that cannot be opened gives one cell without a message. The caller must have
  // closed its own use of the clipboard, since this function opens and closes it itself.
  if (OpenClipboard(lifecycle.hostFrameWindow) == FALSE) return extent;
  if (lifecycle.cfBraxel != 0 && rangeStreamHooks.readTransferRange != nullptr) {
    const HANDLE data = GetClipboardData(lifecycle.cfBraxel);
    CellRange d{};
    if (data != 0) {
      const std::int16_t kind = rangeStreamHooks.readTransferRange(data, &d);
      if (kind == SEL_CELLS && ValidDataRange(d, kind)) extent = d;
    }
  }
  // Reached without a native cell range, and also when that range is a single cell; the text then
  // decides the size.
  if (IsSingle(extent)) {
    const HANDLE data = GetClipboardData(CF_TEXT);
    LockedGlobal lock(data);
    if (data != 0 && lock.get() != nullptr) {
      const char* p = static_cast<const char*>(lock.get());
      const char* end = p + GlobalSize(data);
      // Fields are counted from 1 and start over on each line; the widest line sets the columns.
      // "a", tab, "b", line end, "c" gives two columns, one counted line and pending content, so
      // two rows.
      int rows = 0, columns = 1, fields = 1;
      bool content = false;
      for (; p < end && *p != '\0'; ++p) {
        if (*p == '\t') {
          columns = std::max(columns, ++fields);
        } else if (*p == '\n') {
          ++rows;
          fields = 1;
          content = false;
        } else if (*p != '\r') {
          content = true;
        }
      }
      // A last line without a line end counts if it has content. Text ending in a line end does
      // not gain an extra row.
      if (content) ++rows;
      extent = CellRange{1, 1, static_cast<std::int16_t>(columns), static_cast<std::int16_t>(std::max(rows, 1))};
    }
  }
  CloseClipboard();
  return extent;
}

}  // namespace

int PasteLink(CellRange* range) {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  UINT format = 0;
  if (lifecycle.cfObjectLink != 0 && IsClipboardFormatAvailable(lifecycle.cfObjectLink) != FALSE) {
    format = lifecycle.cfObjectLink;
  } else if (lifecycle.cfLink != 0 && IsClipboardFormatAvailable(lifecycle.cfLink) != FALSE) {
    format = lifecycle.cfLink;
  }
  if (format == 0 || !OpenClipboardForRead()) return 0;
  // Link data that one of the module's own tables put there connects without a question.
  const bool own = IsTableWindow(GetClipboardOwner()) != 0;
  // Working on a copy lets the clipboard be closed before ClipboardDataExtent opens it again, and
  // keeps the link strings readable while the formulas are built.
  const HGLOBAL copy = CopyGlobalBlock(GetClipboardData(format));
  CloseClipboard();
  if (copy == 0) return 0;
  int result = 0;
  {
    LockedGlobal lock(copy);
    const char* strings[3] = {};
    if (lock.get() != nullptr &&
        ReadLinkStrings(static_cast<const char*>(lock.get()), static_cast<DWORD>(GlobalSize(copy)), strings)) {
      const CellRange extent = ClipboardDataExtent();
      // One link formula per cell of the copied data, starting at the cursor: an extent of columns
      // 2 to 4 at cursor column 3 covers columns 3 to 5.
      const CellRange target{t->cursorColumn, t->cursorRow,
                             Cap(t->cursorColumn + extent.right - extent.left, COLUMNS),
                             Cap(t->cursorRow + extent.bottom - extent.top, ROWS)};
      SaveUndoSnapshot(&target, UNDO_PASTE_LINK, SEL_CELLS);
      result = 1;
      char text[LINK_FORMULA_SIZE];
      BYTE record[MAX_FORMULA_RECORD];
      // i counts columns and j rows, both from 1, because they also go into the brackets of the
      // formula: the top-left target cell links to [1][1], the one below it to [2][1]. Cells
      // stored before a failure stay, and the snapshot above covers them.
      for (int i = 1; result != 0 && i <= target.right - target.left + 1; ++i) {
        for (int j = 1; j <= target.bottom - target.top + 1; ++j) {
          // A formula that does not compile ends the run: the compiler has said why.
          if (BuildLinkFormula(text, strings[0], strings[1], strings[2], j, i) == 0 ||
              CompileFormula(text, record) != 0 ||
              SetCellValue(static_cast<std::int16_t>(target.left + i - 1), static_cast<std::int16_t>(target.top + j - 1),
                           VALUE_FORMULA, record) == 0) {
            result = 0;
            break;
          }
        }
      }
      if (range != nullptr) *range = target;
      t->dataChanged = 1;
      // Posted, not sent, so the links are updated after this function has returned and freed its
      // copy. A wParam of 1 marks data from one of the module's own tables.
      if (t->linksNeedUpdate != 0) PostMessage(t->tableWindow, TWM_UPDATE_LINKS, own ? 1 : 0, 0);
    }
  }
  // The inner block has ended, so the lock is released before the memory is freed.
  GlobalFree(copy);
  Redraw(t);
  return result;
}

// ---- typed text --------------------------------------------------------------------------------

BYTE MakeEntryValue(const char* text, std::int16_t* length, BYTE* value, BYTE* formatId) {
  *formatId = FMT_GENERAL;
  *length = 0;
  value[0] = 0;
  double number = 0.0;
  BYTE record[MAX_FORMULA_RECORD];
  const LONG parsed = ParseCellEntry(text, record, &number, 1);
  // The parser packs two results into one value: the low word is the kind of entry, the high word
  // the number's format, which the number case hands on.
  switch (LOWORD(parsed)) {
    case PARSED_TEXT: {
      // The text is cut at ENTRY_PARSE_SIZE and the NUL goes after it, so value needs room for one
      // byte more than that.
      const std::size_t n = std::min<std::size_t>(std::strlen(text), ENTRY_PARSE_SIZE);
      std::memcpy(value, text, n);
      value[n] = 0;
      *length = static_cast<std::int16_t>(n);
      return VALUE_TEXT;
    }
    case PARSED_NUMBER:
      // Copied bytewise because value is a byte buffer with no promise of being aligned for a
      // double.
      std::memcpy(value, &number, sizeof number);
      *length = 8;
      *formatId = static_cast<BYTE>(HIWORD(parsed));
      return VALUE_NUMBER;
    case PARSED_FORMULA: {
      // The formula's size is taken from the record itself, as its second byte plus 8: an offset
      // of 20 means 28 bytes. The copy is limited to the size of the local record.
      const BYTE offset = record[1];
      std::memcpy(value, record, std::min<std::size_t>(offset + 8u, MAX_FORMULA_RECORD));
      *length = static_cast<std::int16_t>(offset + 8);
      return VALUE_FORMULA;
    }
    default:
      return VALUE_EMPTY;
  }
}

// ---- the commands ------------------------------------------------------------------------------

namespace {

int CopySelection(bool cut) {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  const CellRange selection = t->selection;
  const std::int16_t kind = t->selectionKind;
  // The clearing step runs just after a successful copy, so a cut that could not fill the
  // clipboard leaves the cells alone.
  if (CopyRangeToClipboard(&selection, kind) == 0) return 0;
  return CompleteCutCopy(&selection, kind, cut);
}

}  // namespace

void CopyCommand() {
  ShowStatusText(IDS_STATUS_COPY);
  if (T() == nullptr || NothingToCopy(T())) {
    MessageBeep(0);
    return;
  }
  if (CopySelection(false) == 0) ShowMessage(MessageOwner(), IDS_COPY_FAILED);
}

void CutCommand() {
  TableRecord* t = T();
  if (t == nullptr) return;
  ShowStatusText(IDS_STATUS_CUT);
  if (NothingToCopy(t)) {
    MessageBeep(0);
    return;
  }
  // The dialog comes before the copy, so cancelling it leaves both clipboard and cells unchanged.
  // T() is asked again because the table may be gone once the dialog closes.
  if (RunClearCutOptionsDialog(t->tableWindow, engineSettings.clearCutOptions.remove) == 0 || T() == nullptr) return;
  if (CopySelection(true) == 0) ShowMessage(MessageOwner(), IDS_CUT_FAILED);
}

void PasteCommand() {
  ShowStatusText(IDS_STATUS_PASTE);
  PasteSelection();
}

void PasteSpecialCommand() {
  CellRange range{};
  // The result is not used here: a shape the paste refuses has already been reported by
  // PasteRange, and a cancelled dialog needs no message.
  PasteSpecialNative(&range);
}

void PasteLinkCommand() {
  TableRecord* t = T();
  if (t == nullptr) return;
  ShowStatusText(IDS_STATUS_PASTE_LINK);
  CellRange range{};
  if (PasteLink(&range) == 0) ShowMessage(MessageOwner(), IDS_PASTE_LINK_FAILED);
  // Fetched again because the current table may have changed while the paste or its message ran.
  t = T();
  if (t != nullptr) RecalcAndRedraw(t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &t->selection);
}

void FillDownCommand() {
  ShowStatusText(IDS_STATUS_FILL_DOWN);
  CellRange redraw{};
  if (FillDown(&redraw) == 0) ShowMessage(MessageOwner(), IDS_FILL_FAILED);
}

void FillRightCommand() {
  ShowStatusText(IDS_STATUS_FILL_RIGHT);
  CellRange redraw{};
  if (FillRight(&redraw) == 0) ShowMessage(MessageOwner(), IDS_FILL_FAILED);
}

// Ids not listed here are ignored without a message.
void EditClipboardCommand(WORD id) {
  switch (id) {
    case IDM_UNDO: UndoCommand(); break;
    case IDM_CUT: CutCommand(); break;
    case IDM_COPY: CopyCommand(); break;
    case IDM_PASTE: PasteCommand(); break;
    case IDM_CLEAR: ClearCommand(); break;
    default: break;
  }
}
