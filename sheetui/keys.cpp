// Keyboard navigation of the sheet.
#include "sheetui/keys.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/cells.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "render/selection.h"
#include "sheetui/entry.h"
#include "sheetui/sheetdc.h"

namespace {

// Turns keys and scroll codes into cursor moves, selection extensions and view changes on
// tables.currentTable. HandleSheetKey reduces most keys to a signed row and column delta and a
// jump flag, which go to MoveCursor, or with Shift to ExtendSelection; Enter and Tab in a larger
// selection go to Advance. Cursor moves and Advance commit a pending entry first and stop if it is
// refused. Selection feedback is drawn by inversion, so it is taken away before the selection
// changes and put back afterwards, unless a scrolled view is going to be repainted. Rows and
// columns count from 1.
constexpr int kLastRow = 16384, kLastColumn = 256;

TableRecord* T() { return tables.currentTable; }

// The value is limited as an int before it is narrowed. From row 16384 a delta of 16384 gives
// 32768, which does not fit 16 bits; here it becomes 16384.
std::int16_t Clamp(int value, int limit) { return static_cast<std::int16_t>(std::clamp(value, 1, limit)); }

bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Inverts the selection feedback of the current state (draw 0 takes it away, 1 puts it back).
void SelectionFeedback(int draw) {
  TableRecord* t = T();
  if (t->gridWindow == 0) return;
  SheetDc sheet(t->gridWindow);
  // The drawing reads the table's present selection, cursor and view, so a call with 0 has to come
  // while those fields still describe what is on the screen.
  DrawSelection(sheet.dc, t->selectionKind, &t->visibleRange, &t->selection, t->cursorColumn, t->cursorRow, draw);
}

void UpdateView() {
  TableRecord* t = T();
  UpdateScrollBars(t->vScrollBar, t->hScrollBar, &t->visibleRange, &t->hScrollMax, &t->vScrollMax);
}

// The kind is tested as well as the range, because a whole-row selection on a nearly empty sheet
// can be stored with left and right both 1 and still must not count as one cell.
bool OneCell(const TableRecord* t) {
  return t->selectionKind == SEL_CELLS && t->selection.left == t->selection.right &&
         t->selection.top == t->selection.bottom;
}

// Whether the row (column) lies wholly inside the cell area with `first` as the first visible one.
bool RowFits(int row, int first) {
  // The heading takes up part of the cell area, so its height is added to that of the rows from
  // `first` on. The sum measures forward only; callers deal with a row above `first` before
  // asking.
  const TableRecord* t = T();
  return HeadingHeight() + SumRowHeights(static_cast<std::int16_t>(first), static_cast<std::int16_t>(row)) <=
         static_cast<std::int32_t>(t->cellAreaBottom);
}
bool ColumnFits(int column, int first) {
  const TableRecord* t = T();
  return HeadingWidth() + SumColumnWidths(static_cast<std::int16_t>(first), static_cast<std::int16_t>(column)) <=
         static_cast<std::int32_t>(t->cellAreaRight);
}

// Scrolls the view so that the cell is in view: above or left of it, it becomes the first; below or
// right of it, the first row (column) advances until the cell fits or is the first itself. True when
// the view moved (the sheet window is then invalidated).
bool BringIntoView(std::int16_t column, std::int16_t row) {
  TableRecord* t = T();
  CellRange& v = t->visibleRange;
  const CellRange before = v;
  if (row < v.top) {
    v.top = row;
  } else {
    while (v.top < row && !RowFits(row, v.top)) ++v.top;
  }
  if (column < v.left) {
    v.left = column;
  } else {
    while (v.left < column && !ColumnFits(column, v.left)) ++v.left;
  }
  if (v.top == before.top && v.left == before.left) return false;
  UpdateView();
  if (t->gridWindow == 0) return true;
  const bool rowsOnly = v.left == before.left, columnsOnly = v.top == before.top;
  // Pixels can be shifted along one axis only, and only for a one-cell selection. The two flags
  // are equal here when both axes moved, as the case of no movement has already returned. Callers
  // that want the cheap scroll must therefore store the one-cell selection before calling.
  if (!OneCell(t) || rowsOnly == columnsOnly) {
    InvalidateRect(t->gridWindow, nullptr, TRUE);
    return true;
  }
  // The content moves by the rows (columns) that left the view; only what came in is painted,
  // and the cursor cell, whose frame the paint draws.
  SheetDc sheet(t->gridWindow);
  const int oldFirst = rowsOnly ? before.top : before.left, newFirst = rowsOnly ? v.top : v.left;
  // The distance covers the lines between the old and new first line, whichever way the view went.
  // From top 5 to 8, low is 5 and high is 7, so rows 5 to 7 leave and the content moves up to the
  // heading; from 8 to 5 the same three rows come in and the content moves down from the heading.
  const auto low = static_cast<std::int16_t>(std::min(oldFirst, newFirst));
  const auto high = static_cast<std::int16_t>(std::max(oldFirst, newFirst) - 1);
  const std::int32_t heading = rowsOnly ? HeadingHeight() : HeadingWidth();
  const std::int32_t distance = rowsOnly ? SumRowHeights(low, high) : SumColumnWidths(low, high);
  const bool forward = newFirst > oldFirst;
  const std::int32_t from = forward ? heading + distance : heading, to = forward ? heading : heading + distance;
  if (rowsOnly) {
    ScrollRows(sheet.dc, t->gridWindow, t->cellAreaRight, t->cellAreaBottom, from, to, 0);
  } else {
    ScrollColumns(sheet.dc, t->gridWindow, t->cellAreaRight, t->cellAreaBottom, from, to, 0);
  }
  const CellRange cell{column, row, column, row};
  RECT rect{};
  if (GetVisibleRangeRect(&cell, &rect, false)) {
    InvalidateLogicalRect(sheet.dc, LogicalRect{rect.left, rect.top, rect.right, rect.bottom});
  }
  return true;
}

// The cursor and a one-cell selection at (column, row); the feedback follows unless the view moved.
void PlaceCursor(std::int16_t column, std::int16_t row, bool scrolled) {
  TableRecord* t = T();
  t->cursorColumn = column;
  t->cursorRow = row;
  t->selection = CellRange{column, row, column, row};
  t->selectionKind = SEL_CELLS;
  // After a scroll the paint draws the frame; inverting it here as well would risk taking it away
  // again.
  if (!scrolled) SelectionFeedback(1);
}

// Advance sends the reference, so the table window has handled it before the entry line is
// refreshed; the plain cursor moves only post it and go on.
void ShowCursorCell(bool send) {
  TableRecord* t = T();
  const LPARAM where = CellLParam(t->cursorColumn, t->cursorRow);
  if (tables.activeTableWindow != 0) {
    if (send) {
      SendMessage(tables.activeTableWindow, TWM_SHOW_CELL_REF, 0, where);
    } else {
      PostMessage(tables.activeTableWindow, TWM_SHOW_CELL_REF, 0, where);
    }
  }
  ShowCellInEntryLine(t->entryLine, t->cursorColumn, t->cursorRow);
}

// Gives 1 when there is nothing to commit. On 0 the caller must leave cursor and selection as they
// are, since the entry still belongs to the cursor cell.
int CommitIfEditing() {
  TableRecord* t = T();
  if (t->editing == 0) return 1;
  return TryCommitEntry(t->gridWindow, t->entryLine, t->cursorRow, t->cursorColumn, &t->visibleRange, &t->selection,
                        &t->editing);
}

bool CursorOutsideView() {
  const TableRecord* t = T();
  const CellRange& v = t->visibleRange;
  // The comparisons with left and top come first because the fit tests cannot detect a cell that
  // lies before the first visible line.
  return t->cursorColumn < v.left || t->cursorRow < v.top || !ColumnFits(t->cursorColumn, v.left) ||
         !RowFits(t->cursorRow, v.top);
}

// The moves of rows and of columns: one body, the axis chosen by `rows`.
int MoveCursor(bool rows, std::int16_t delta, bool jump) {
  if (delta == 0) return 1;
  TableRecord* t = T();
  const int current = rows ? t->cursorRow : t->cursorColumn;
  const std::int16_t target = Clamp(current + delta, rows ? kLastRow : kLastColumn);
  const std::int16_t column = rows ? t->cursorColumn : target, row = rows ? target : t->cursorRow;
  // A scroll can leave the cursor outside the view, so an ordinary step may also have to take the
  // path of a jump.
  if (jump || CursorOutsideView()) return MoveCursorToCell(column, row);
  if (t->editing != 0) {
    if (CommitIfEditing() == 0) return 0;
    // At the sheet's edge the clamped target can be the cursor's own line. After a commit that
    // ends the move, while without an entry the code goes on and still shrinks a larger selection
    // to the cursor cell.
    if (target == current) return 1;
  }
  SelectionFeedback(0);
  t->selection = CellRange{column, row, column, row};  // what the view scrolls with
  t->selectionKind = SEL_CELLS;
  const bool scrolled = BringIntoView(column, row);
  PlaceCursor(column, row, scrolled);
  ShowCursorCell(false);
  return 1;
}

void SetSelection(std::int16_t kind, const CellRange& range) {
  TableRecord* t = T();
  SelectionFeedback(0);
  t->selectionKind = kind;
  t->selection = range;
  SelectionFeedback(1);
}

// The extension of rows and of columns: one body, the axis chosen by `rows`.
void ExtendSelection(bool rows, std::int16_t delta, bool jump) {
  TableRecord* t = T();
  if (delta == 0) return;
  // A whole-column selection already spans the rows, and a whole-row selection the columns, so
  // there is nothing to extend on that axis.
  if (t->selectionKind == (rows ? SEL_COLUMNS : SEL_ROWS)) return;
  CellRange s = t->selection;
  // The stored range of a whole-row or whole-column selection may end at the last used cell; it is
  // widened to the sheet's limit before it is stored again.
  if (t->selectionKind == SEL_ROWS) s.right = kLastColumn;
  if (t->selectionKind == SEL_COLUMNS) s.bottom = kLastRow;
  std::int16_t& low = rows ? s.top : s.left;
  std::int16_t& high = rows ? s.bottom : s.right;
  const int cursor = rows ? t->cursorRow : t->cursorColumn;
  const int limit = rows ? kLastRow : kLastColumn;
  // The moving edge is the one away from the cursor; with both at it, the one in the direction.
  const bool highMoves = low == high ? delta > 0 : low == cursor;
  const int edge = highMoves ? high : low;
  const std::int16_t newEdge = Clamp(edge + delta, limit);
  if (newEdge == edge) return;
  // An edge that passes the cursor turns the selection over, with the cursor line as its other
  // end. With the cursor at 5, selection 5..8 and delta -6, the high edge goes from 8 to 2 and the
  // result is 2..5.
  if (highMoves) {
    if (newEdge < cursor) {
      low = newEdge;
      high = static_cast<std::int16_t>(cursor);
    } else {
      high = newEdge;
    }
  } else if (newEdge > cursor) {
    low = static_cast<std::int16_t>(cursor);
    high = newEdge;
  } else {
    low = newEdge;
  }
  SetSelection(t->selectionKind, s);
  // The view follows the new edge. A downward jump shows the row above the new edge first.
  CellRange& v = t->visibleRange;
  std::int16_t& first = rows ? v.top : v.left;
  const std::int16_t before = first;
  if (newEdge < first) {
    first = newEdge;
  } else if (!(rows ? RowFits(newEdge, first) : ColumnFits(newEdge, first))) {
    if (jump) {
      first = Clamp(newEdge - 1, limit);
      if (!(rows ? RowFits(newEdge, first) : ColumnFits(newEdge, first))) first = newEdge;
    } else {
      while (first < newEdge && !(rows ? RowFits(newEdge, first) : ColumnFits(newEdge, first))) ++first;
    }
  }
  if (first != before) {
    UpdateView();
    if (t->gridWindow != 0) InvalidateRect(t->gridWindow, nullptr, TRUE);
  }
}

// Enter and Tab in a selection: down the rows (across the columns) of the selection, then to the
// next column (row), wrapping to the first.
int Advance(bool down) {
  TableRecord* t = T();
  if (t->editing != 0) {
    if (t->gridWindow != 0) SetFocus(t->gridWindow);
    // On a refused entry the focus goes back to the entry line and the cursor stays, so the user
    // can correct the text.
    if (CommitEntry(t->entryLine, t->cursorColumn, t->cursorRow, &t->editing) == 0) {
      SetFocus(t->entryLine);
      return 0;
    }
    FinishCellEdit(t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &t->selection, &t->editing);
    t->editing = 0;
  }
  // Only this copy is widened to the whole sheet, so the walk is not cut short at the last used
  // cell; the table's own selection stays as it was.
  CellRange s = t->selection;
  if (t->selectionKind == SEL_COLUMNS) {
    s.top = 1;
    s.bottom = kLastRow;
  } else if (t->selectionKind == SEL_ROWS) {
    s.left = 1;
    s.right = kLastColumn;
  }
  int column = t->cursorColumn, row = t->cursorRow;
  // With columns 2..3 and rows 4..6 selected, going down from column 2, row 6 overshoots to row 7
  // and lands on column 3, row 4; from column 3, row 6 it wraps to column 2, row 4.
  if (down) {
    if (++row > s.bottom) {
      row = s.top;
      if (++column > s.right) column = s.left;
    }
  } else if (++column > s.right) {
    column = s.left;
    if (++row > s.bottom) row = s.top;
  }
  SelectionFeedback(0);
  t->cursorColumn = static_cast<std::int16_t>(column);
  t->cursorRow = static_cast<std::int16_t>(row);
  // Unlike the other cursor moves this keeps the selection, so in a larger one any scrolling
  // repaints the whole window.
  if (!BringIntoView(t->cursorColumn, t->cursorRow)) SelectionFeedback(1);
  ShowCursorCell(true);
  return 1;
}

// Scroll Lock keys take this way, which changes no cursor field here. They are dropped while an
// entry is edited.
void SendScroll(UINT message, WORD code) {
  if (T()->editing == 0 && tables.activeTableWindow != 0) SendMessage(tables.activeTableWindow, message, code, 0);
}

}  // namespace

int MoveCursorRows(std::int16_t delta, bool jump) { return MoveCursor(true, delta, jump); }
int MoveCursorColumns(std::int16_t delta, bool jump) { return MoveCursor(false, delta, jump); }
void ExtendSelectionRows(std::int16_t delta, bool jump) { ExtendSelection(true, delta, jump); }
void ExtendSelectionColumns(std::int16_t delta, bool jump) { ExtendSelection(false, delta, jump); }
int AdvanceDownInSelection() { return Advance(true); }
int AdvanceAcrossInSelection() { return Advance(false); }

// Gives the delta that brings the moving edge used by ExtendSelection onto `target`, measured from
// that edge and not from the cursor. For 3..8 with the cursor at 8 and target 12, the low edge
// moves: 12 - 3 = 9, and ExtendSelection turns 3 + 9 = 12 into 8..12. For 5..8 with the cursor at
// 5 and target 2, the high edge moves by 2 - 8 = -6.
std::int16_t ExtensionDelta(std::int16_t start, std::int16_t end, std::int16_t cursor, std::int16_t target) {
  if (target < cursor) {
    return static_cast<std::int16_t>(target >= start || cursor == end ? target - start : target - end);
  }
  return static_cast<std::int16_t>(target > end && cursor != start ? target - start : target - end);
}

// The cell is not clamped here, so the caller must pass a column in 1..256 and a row in 1..16384.
// The commit comes first because it works on the old cursor cell.
int MoveCursorToCell(std::int16_t column, std::int16_t row) {
  if (CommitIfEditing() == 0) return 0;
  TableRecord* t = T();
  SelectionFeedback(0);
  t->selection = CellRange{column, row, column, row};  // what the view scrolls with
  t->selectionKind = SEL_CELLS;
  const bool scrolled = BringIntoView(column, row);
  PlaceCursor(column, row, scrolled);
  ShowCursorCell(false);
  return 1;
}

void ScrollViewTo(std::int16_t firstColumn, std::int16_t firstRow) {
  TableRecord* t = T();
  const std::int16_t column = Clamp(firstColumn, kLastColumn), row = Clamp(firstRow, kLastRow);
  // Returning early spares a full repaint when the view is already at the sheet's edge. Cursor and
  // selection are left alone below, so the cursor may end up out of view.
  if (column == t->visibleRange.left && row == t->visibleRange.top) return;
  t->visibleRange.left = column;
  t->visibleRange.top = row;
  UpdateView();
  if (t->gridWindow != 0) InvalidateRect(t->gridWindow, nullptr, TRUE);
}

namespace {

// The first visible row or column after scroll-bar code `code` over the view's lines first..last;
// none for a code that does not scroll.
template <class PreviousScreen>
std::optional<int> ScrolledStart(WORD code, std::int16_t position, std::int16_t first, std::int16_t last,
                  PreviousScreen previousScreen) {
  switch (code) {
    case SB_LINEUP: return first - 1;
    case SB_LINEDOWN: return first + 1;
    case SB_PAGEUP: return previousScreen(first);
    // The last visible line becomes the first, which keeps one line in common. When a single line
    // fills the view, 10..10 for example, it steps to 11, as paging would otherwise stand still.
    case SB_PAGEDOWN: return last > first ? last : first + 1;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return position;
    default: return std::nullopt;
  }
}

}  // namespace

void ScrollViewRows(WORD code, std::int16_t position) {
  const CellRange v = T()->visibleRange;
  const std::optional<int> top = ScrolledStart(code, position, v.top, v.bottom, FindPreviousScreenRow);
  // A line up from row 1 yields 0, which the clamp turns back into 1, and ScrollViewTo then does
  // nothing.
  if (top) ScrollViewTo(v.left, Clamp(*top, kLastRow));
}

void ScrollViewColumns(WORD code, std::int16_t position) {
  const CellRange v = T()->visibleRange;
  const std::optional<int> left = ScrolledStart(code, position, v.left, v.right, FindPreviousScreenColumn);
  if (left) ScrollViewTo(Clamp(*left, kLastColumn), v.top);
}

void HandleSheetKey(HWND /*sheet*/, WPARAM key) {
  TableRecord* t = T();
  const bool shift = Down(VK_SHIFT), control = Down(VK_CONTROL);
  t->shiftDown = shift ? 1 : 0;
  t->controlDown = control ? 1 : 0;
  const bool scrollLock = (GetKeyState(VK_SCROLL) & 1) != 0;
  // Extending a selection has no commit step, so while an entry is edited Shift combinations are
  // ignored, except under Scroll Lock.
  if (t->editing != 0 && shift && !scrollLock) return;
  int rowTarget = 0, columnTarget = 0;  // 0: none
  int rowDelta = 0, columnDelta = 0;
  bool jump = false;
  switch (key) {
    case VK_BACK:
      if (t->editing != 0) return;
      ShowCellInEntryLine(t->entryLine, t->cursorColumn, t->cursorRow);
      SetFocus(t->entryLine);
      SetWindowText(t->entryLine, "");
      return;
    case VK_TAB:
      if (control) return;
      if (OneCell(t)) {
        MoveCursorColumns(1, false);
      } else {
        // In whole columns Tab runs down the rows just as Enter does, and in whole rows Enter runs
        // across just as Tab does.
        Advance(t->selectionKind == SEL_COLUMNS);
      }
      return;
    case VK_RETURN:
      if (OneCell(t)) {
        MoveCursorRows(1, false);
      } else {
        Advance(t->selectionKind != SEL_ROWS);
      }
      return;
    case VK_ESCAPE:
      if (t->editing != 0) CancelEntry();
      return;
    case VK_PRIOR:
      if (scrollLock) return SendScroll(control ? WM_HSCROLL : WM_VSCROLL, SB_PAGEUP);
      rowTarget = FindPreviousScreenRow(t->visibleRange.top);
      if (control) columnTarget = FindPreviousScreenColumn(t->visibleRange.left);
      jump = true;
      break;
    case VK_NEXT:
      if (scrollLock) return SendScroll(control ? WM_HSCROLL : WM_VSCROLL, SB_PAGEDOWN);
      rowTarget = t->visibleRange.bottom;
      if (control) columnTarget = t->visibleRange.right;
      jump = true;
      break;
    case VK_END:
      if (scrollLock) return;
      // The clamp keeps the target at 1 or more, since 0 would be taken as no target at all.
      columnTarget = std::clamp(t->lastUsedColumn + 1, 1, kLastColumn);
      if (control) rowTarget = GetLastUsedRow();
      jump = true;
      break;
    case VK_HOME:
      if (scrollLock) return;
      // A delta of the full width overshoots from any column and is clamped at the first: 40 - 256
      // = -216 becomes 1. Control with an arrow key relies on the same clamp.
      columnDelta = -kLastColumn;
      if (control) rowDelta = -kLastRow;
      jump = true;
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (scrollLock) return SendScroll(WM_HSCROLL, key == VK_LEFT ? SB_LINEUP : SB_LINEDOWN);
      columnDelta = (key == VK_LEFT ? -1 : 1) * (control ? kLastColumn : 1);
      jump = control;
      break;
    case VK_UP:
    case VK_DOWN:
      if (scrollLock) return SendScroll(WM_VSCROLL, key == VK_UP ? SB_LINEUP : SB_LINEDOWN);
      rowDelta = (key == VK_UP ? -1 : 1) * (control ? kLastRow : 1);
      jump = control;
      break;
    case VK_F2:
    case VK_F12:
      ShowCellInEntryLine(t->entryLine, t->cursorColumn, t->cursorRow);
      // Start and end both lie at 1000, so nothing is selected and the caret goes behind any
      // shorter text; F12 leaves the caret alone.
      if (key == VK_F2) SendMessage(t->entryLine, EM_SETSEL, 0, MAKELONG(1000, 1000));
      SetFocus(t->entryLine);
      return;
    default:
      return;
  }
  const CellRange s = t->selection;
  if (rowTarget != 0) {
    // With Shift the distance counts from the edge that will move, without it from the cursor.
    rowDelta = shift ? ExtensionDelta(s.top, s.bottom, t->cursorRow, static_cast<std::int16_t>(rowTarget))
                     : rowTarget - t->cursorRow;
  }
  if (columnTarget != 0) {
    columnDelta = shift ? ExtensionDelta(s.left, s.right, t->cursorColumn, static_cast<std::int16_t>(columnTarget))
                        : columnTarget - t->cursorColumn;
  }
  if (rowDelta != 0) {
    if (shift) {
      ExtendSelectionRows(static_cast<std::int16_t>(std::clamp(rowDelta, -kLastRow, kLastRow)), jump);
    } else if (MoveCursorRows(static_cast<std::int16_t>(std::clamp(rowDelta, -kLastRow, kLastRow)), jump) == 0) {
      // A refused entry ends the key here; the column move would only ask for the same commit
      // again.
      return;
    }
  }
  // The column delta was worked out before the row step and still holds, because that step leaves
  // the cursor's column unchanged.
  if (columnDelta != 0) {
    if (shift) {
      ExtendSelectionColumns(static_cast<std::int16_t>(columnDelta), jump);
    } else {
      MoveCursorColumns(static_cast<std::int16_t>(columnDelta), jump);
    }
  }
}

void HandleSheetChar(HWND /*sheet*/, WPARAM character, LPARAM lParam) {
  TableRecord* t = T();
  const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool control = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  t->shiftDown = shift ? 1 : 0;
  t->controlDown = control ? 1 : 0;
  const CellRange s = t->selection;
  if (character == ' ' && (shift || control)) {
    if (t->selectionKind != SEL_CELLS) return;
    if (shift) {
      // The stored range reaches only to the last used column: a lastUsedColumn of 4 gives columns
      // 1..5. The kind is what marks the rows as whole. With Shift and Control both down, Shift
      // wins.
      const auto right = static_cast<std::int16_t>(std::clamp(t->lastUsedColumn + 1, 1, kLastColumn));
      SetSelection(SEL_ROWS, CellRange{1, s.top, right, s.bottom});
    } else {
      SetSelection(SEL_COLUMNS, CellRange{s.left, 1, s.right, GetLastUsedRow()});
    }
    return;
  }
  if (IsTypingChar(static_cast<unsigned>(character)) == 0 || t->typingAllowed == 0) return;
  t->arrowKeysCommit = 1;
  // This first character reached the sheet, so it is passed on by hand. The old text must be
  // cleared before that, or the character would be lost with it; setting the focus lets later
  // typing go straight to the entry line.
  SetWindowText(t->entryLine, "");
  SetFocus(t->entryLine);
  SendMessage(t->entryLine, WM_CHAR, character, lParam);
}
