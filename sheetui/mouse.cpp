// The mouse side of the sheet window.
#include "sheetui/mouse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lifecycle.h"
#include "core/limits.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "platform/host/host.h"
#include "platform/suite/suite.h"
#include "platform/user/events.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "render/selection.h"
#include "sheetui/entry.h"
#include "sheetui/keys.h"
#include "sheetui/rangecmds.h"
#include "sheetui/sheetdc.h"
#include "sheetui/tablelife.h"

// The drag's state is split between this object and the current table's record. A move with no
// drag running fills in the border kind, the status format and the last point. The press reads
// them to choose the drag, and later moves and the release rely on them, so a press is judged by
// the hover before it.
MouseState mouseState;

void ResetMouseState() { mouseState = MouseState{}; }

namespace {

constexpr DWORD kAutoScrollTurn = 30;  // ms between the turns of the auto-scroll

TableRecord* T() { return tables.currentTable; }

// The words are read as signed because a captured mouse also reports points left of or above the
// window: 0xFFF6 has to become -10, not 65526.
POINT ClientPoint(LPARAM lParam) {
  return POINT{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
}

POINT ToLogical(HDC dc, POINT point) {
  DPtoLP(dc, &point, 1);
  return point;
}

// Logical units of `pixels` device pixels in x and y.
POINT PixelsToLogical(HDC dc, int pixels) {
  // Two points are converted and subtracted so that the origin of the mapping cancels out; the
  // absolute value covers an axis that runs the other way.
  POINT p[2] = {{0, 0}, {static_cast<std::int16_t>(pixels), static_cast<std::int16_t>(pixels)}};
  DPtoLP(dc, p, 2);
  return POINT{static_cast<std::int16_t>(std::abs(p[1].x - p[0].x)), static_cast<std::int16_t>(std::abs(p[1].y - p[0].y))};
}

// Reads kind, selection and cursor from the table record at the time of the call, so a caller that
// changes them has to remove the old feedback (draw 0) before the change and show the new one
// (draw 1) after it.
void Feedback(HDC dc, int draw) {
  TableRecord* t = T();
  DrawSelection(dc, t->selectionKind, &t->visibleRange, &t->selection, t->cursorColumn, t->cursorRow, draw);
}

// The cursor and the selection become the new ones; the feedback follows.
void SetCursorAndSelection(HWND sheet, std::int16_t kind, std::int16_t column, std::int16_t row, const CellRange& range) {
  TableRecord* t = T();
  {
    SheetDc dc(sheet);
    // This must come before the assignments below: once the fields hold the new selection, nothing
    // here knows which cells the old feedback covered.
    Feedback(dc.dc, 0);
    t->selectionKind = kind;
    t->cursorColumn = column;
    t->cursorRow = row;
    t->selection = range;
    Feedback(dc.dc, 1);
  }
  ShowCellInEntryLine(t->entryLine, column, row);
  if (tables.activeTableWindow != 0) PostMessage(tables.activeTableWindow, TWM_SHOW_CELL_REF, 0, CellLParam(column, row));
}

// ---- the border drag ---------------------------------------------------------------------------

enum class LineMode { Start, Move, End };

// The size format's text with its one conversion ("%.2f" and the like) replaced by the value with
// two decimals; the format is a resource text and never reaches printf itself.
void FormatSize(char* out, std::size_t size, const char* format, double inches) {
  // For example, "Width: %.2f in" with 1.5 gives "Width: 1.50 in". A format without a percent sign
  // comes out unchanged, and a second conversion would be copied as plain text.
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", inches);
  std::string text;
  const char* p = format;
  for (; *p != '\0' && *p != '%'; ++p) text.push_back(*p);
  if (*p == '%') {
    ++p;
    while (*p != '\0' && std::strchr("0123456789.-+ #l", *p) != nullptr) ++p;
    // Steps over the conversion letter, unless the text ended right after the percent sign or its
    // flags.
    if (*p != '\0') ++p;
    text += number;
    text += p;
  }
  std::snprintf(out, size, "%s", text.c_str());
}

// The near edge of the line being sized, measured with the view's first column or row as the
// origin, so the result holds only while the view stays where it is.
std::int32_t SizedLineStart(bool columns) {
  const TableRecord* t = T();
  return columns ? ColumnLeft(static_cast<std::int16_t>(t->sizingColumn), t->visibleRange.left)
                 : RowTop(static_cast<std::int16_t>(t->sizingRow), t->visibleRange.top);
}

// Draws with R2_NOT, so a second call at the same position restores the pixels. Each line shown
// must therefore be inverted again at exactly the same place to vanish.
void InvertLine(HDC dc, bool columns, int at) {
  RECT clip{};
  GetClipBox(dc, &clip);
  const int previous = SetROP2(dc, R2_NOT);
  if (columns) {
    MoveTo(dc, at, clip.top);
    LineTo(dc, at, clip.bottom);
  } else {
    MoveTo(dc, clip.left, at);
    LineTo(dc, clip.right, at);
  }
  SetROP2(dc, previous);
}

// Moves the tracking line to the logical point; at the end gives the size in points.
int TrackSizingLine(HDC dc, LineMode mode, POINT logical) {
  TableRecord* t = T();
  const bool columns = t->sizingKind == BORDER_COLUMN;
  WORD& line = columns ? t->sizingLineX : t->sizingLineY;
  if (line != 0) InvertLine(dc, columns, line);
  const std::int32_t start = SizedLineStart(columns);
  if (mode == LineMode::End) {
    const int shown = line;
    line = 0;
    const int limit = columns ? MAX_WIDTH_POINTS_CMD : MAX_HEIGHT_POINTS;
    // A line at 2280 with its start at 1000 gives 1280 / 20 = 64 points. A line pulled before the
    // start gives a negative number that is clamped to 0, and so does a drag that ends over the
    // headings.
    const int points = shown == 0 ? 0 : std::clamp(static_cast<int>((shown - start) / 20), 0, limit);
    mouseState.sizingRange = columns ? CellRange{static_cast<std::int16_t>(t->sizingColumn), 1,
                                                 static_cast<std::int16_t>(t->sizingColumn), 1}
                                     : CellRange{1, static_cast<std::int16_t>(t->sizingRow), 1,
                                                 static_cast<std::int16_t>(t->sizingRow)};
    return points;
  }
  const int position = columns ? logical.x : logical.y;
  const int heading = columns ? t->rowHeaderWidth : t->columnHeaderHeight;
  if (position < heading) {
    line = 0;  // over the headings: no line, the size would be 0
    return 0;
  }
  RECT clip{};
  GetClipBox(dc, &clip);
  // The lower bound is 1 because 0 is the mark for no line; a line drawn at 0 would never be
  // erased.
  line = static_cast<WORD>(std::clamp(position, 1, static_cast<int>(columns ? clip.right : clip.bottom)));
  InvertLine(dc, columns, line);
  if (mouseState.sizeStatusFormat[0] != '\0') {
    // The distance from the line's start, in inches, through the frame's pixels per inch.
    const HDC frame = GetDC(lifecycle.hostFrameWindow);
    SetSheetMapping(frame);
    // The same distance goes into both coordinates, and only the one along the drag's axis is read
    // after the conversion.
    POINT d{static_cast<std::int16_t>(std::max(0, static_cast<int>(line - start))),
            static_cast<std::int16_t>(std::max(0, static_cast<int>(line - start)))};
    LPtoDP(frame, &d, 1);
    // A distance of 144 pixels at 96 pixels per inch is shown as 1.50.
    const int perInch = GetDeviceCaps(frame, columns ? LOGPIXELSX : LOGPIXELSY);
    ReleaseDC(lifecycle.hostFrameWindow, frame);
    char text[64];
    FormatSize(text, sizeof text, mouseState.sizeStatusFormat,
               perInch > 0 ? static_cast<double>(columns ? d.x : d.y) / perInch : 0.0);
    SETTEXTTOSTATBAR(text);
  }
  return 0;
}

// The two lines at the edges of the line being sized, shown while the drag lasts.
void DrawSizingMarks(HDC dc) {
  const TableRecord* t = T();
  const bool columns = t->sizingKind == BORDER_COLUMN;
  const std::int32_t start = SizedLineStart(columns);
  const std::int32_t end = start + (columns ? ColumnWidth(static_cast<std::int16_t>(t->sizingColumn))
                                            : RowHeight(static_cast<std::int16_t>(t->sizingRow)));
  InvertLine(dc, columns, start);
  InvertLine(dc, columns, end);
}

void StartBorderDrag(HWND sheet, POINT logical, HDC dc) {
  TableRecord* t = T();
  t->resizing = 1;
  // Clears the line positions first, so that the Start call below finds no earlier line to erase.
  t->sizingLineX = t->sizingLineY = 0;
  SetCapture(sheet);
  t->typingAllowed = 0;
  mouseState.sizingFirstMove = true;
  mouseState.marksDrawn = false;
  // The previous cursor is kept for EndBorderDrag, which puts it back.
  mouseState.sizingSavedCursor =
      SetCursor(t->sizingKind == BORDER_COLUMN ? engineSettings.columnBorderCursor : engineSettings.rowBorderCursor);
  TrackSizingLine(dc, LineMode::Start, logical);
}

// The first move settles which line is sized and draws the marks; after that each move only shifts
// the tracking line. The decision cannot be made at the press, because it depends on the direction
// of the pull.
void MoveBorderDrag(HDC dc, POINT client, POINT logical) {
  TableRecord* t = T();
  const bool columns = t->sizingKind == BORDER_COLUMN;
  if (mouseState.sizingFirstMove) {
    // Pulled right of (below) where it was pressed with the next line hidden: that line is sized.
    const bool further = columns ? client.x >= mouseState.lastHoverPoint.x : client.y >= mouseState.lastHoverPoint.y;
    WORD& line = columns ? t->sizingColumn : t->sizingRow;
    const int limit = columns ? MAX_COLUMNS : MAX_ROWS;
    if (further && line < limit) {
      const auto next = static_cast<std::int16_t>(line + 1);
      const std::int32_t size = columns ? SumColumnWidthsTwips(next, next) : SumRowHeightsTwips(next, next);
      if (size == 0) {
        // The point (0, 0) lies over the headings, so this call erases the tracking line and draws
        // no new one.
        if (t->sizingLineX != 0 || t->sizingLineY != 0) TrackSizingLine(dc, LineMode::Move, POINT{0, 0});
        // With column 4 hidden, the borders of columns 3 and 4 coincide and HitTestBorder reports
        // column 3. Pulling right changes that to 4 and so opens the hidden column, while pulling
        // left keeps 3 and narrows it.
        line = static_cast<WORD>(next);
      }
    }
    DrawSizingMarks(dc);
    mouseState.marksDrawn = true;
    mouseState.sizingFirstMove = false;
  }
  TrackSizingLine(dc, LineMode::Move, logical);
}

void EndBorderDrag(HWND sheet, HDC dc) {
  TableRecord* t = T();
  const bool columns = t->sizingKind == BORDER_COLUMN;
  const int points = TrackSizingLine(dc, LineMode::End, POINT{0, 0});
  // The marks have to go before SetLineSizes below, since their positions are computed from the
  // size the line still has.
  if (mouseState.marksDrawn) DrawSizingMarks(dc);
  mouseState.marksDrawn = false;
  SetCursor(mouseState.sizingSavedCursor);
  t->resizing = 0;
  if (GetCapture() == sheet) ReleaseCapture();
  t->typingAllowed = 1;
  const CellRange& s = t->selection;
  if (!columns && t->selectionKind == SEL_ROWS && t->sizingRow >= static_cast<WORD>(s.top) &&
      t->sizingRow <= static_cast<WORD>(s.bottom)) {
    // The sized row is one of several selected whole rows, so the new height goes to all of them
    // instead of only the single line set by TrackSizingLine. Columns follow the same rule below.
    mouseState.sizingRange = s;
  } else if (columns && t->selectionKind == SEL_COLUMNS && t->sizingColumn >= static_cast<WORD>(s.left) &&
             t->sizingColumn <= static_cast<WORD>(s.right)) {
    mouseState.sizingRange = s;
  }
  // Points go back to twips here: 64 points become 1280, and 0 points give the line a size of 0.
  SetLineSizes(mouseState.sizingRange, columns, static_cast<WORD>(points * 20));
}

// ---- the selection drag ------------------------------------------------------------------------

bool OutsideCellArea(POINT logical) {
  const TableRecord* t = T();
  return logical.x < t->rowHeaderWidth || logical.y < t->columnHeaderHeight || logical.x > t->cellAreaRight ||
         logical.y > t->cellAreaBottom;
}

// The selection from the cursor to the cell reached, by the selection's kind.
CellRange SpanTo(std::int16_t column, std::int16_t row) {
  // The cursor is the fixed end, and the minimum and maximum let the drag go either way. With the
  // cursor at column 3, row 5 and the pointer at column 1, row 8, a cell selection spans columns 1
  // to 3 and rows 5 to 8; a row selection takes rows 5 to 8 over all columns.
  const TableRecord* t = T();
  const std::int16_t c = t->cursorColumn, r = t->cursorRow;
  switch (t->selectionKind) {
    case SEL_ROWS: return CellRange{1, std::min(r, row), MAX_COLUMNS, std::max(r, row)};
    case SEL_COLUMNS: return CellRange{std::min(c, column), 1, std::max(c, column), MAX_ROWS};
    default: return CellRange{std::min(c, column), std::min(r, row), std::max(c, column), std::max(r, row)};
  }
}

void ExtendMouseSelection(HDC dc, std::int16_t column, std::int16_t row) {
  TableRecord* t = T();
  // In a mouse drag the anchor fields hold the cell last reached, the moving end; the fixed end is
  // the cursor. TrackMouseSelection compares against them to skip moves within one cell.
  t->anchorColumn = column;
  t->anchorRow = row;
  const CellRange next = SpanTo(column, row);
  if (next == t->selection) return;
  // Only what enters or leaves the selection is inverted.
  InvertSelectionDelta(dc, &next, &t->selection, &t->visibleRange, t->selectionKind);
}

void AutoScrollDrag(HWND sheet, POINT logical);

void TrackMouseSelection(HWND sheet, POINT client) {
  TableRecord* t = T();
  std::int16_t column = 0, row = 0;
  POINT logical{};
  {
    SheetDc dc(sheet);
    logical = ToLogical(dc.dc, client);
    const POINT pixel = PixelsToLogical(dc.dc, 1);
    POINT clamped = logical;
    // The point is pulled back inside the cell area, one pixel short of its far edge, so that the
    // hit test finds a cell and not a heading. The inner maximum keeps the upper bound from
    // falling below the lower one when the area is very narrow, which std::clamp does not allow.
    clamped.x = static_cast<std::int16_t>(std::clamp<int>(clamped.x, t->rowHeaderWidth, std::max<int>(t->rowHeaderWidth, t->cellAreaRight - pixel.x)));
    clamped.y = static_cast<std::int16_t>(std::clamp<int>(clamped.y, t->columnHeaderHeight, std::max<int>(t->columnHeaderHeight, t->cellAreaBottom - pixel.y)));
    HitTestCell(clamped, &column, &row, &t->visibleRange);
    column = std::clamp<std::int16_t>(column, t->visibleRange.left, MAX_COLUMNS);
    row = std::clamp<std::int16_t>(row, t->visibleRange.top, MAX_ROWS);
    if (column != t->anchorColumn || row != t->anchorRow) ExtendMouseSelection(dc.dc, column, row);
  }
  // The test uses the point before clamping. The device context above is already released by then,
  // as the auto-scroll can run for many turns and takes its own.
  if (OutsideCellArea(logical)) AutoScrollDrag(sheet, logical);
}

// One turn of the auto-scroll in one direction: the view moves by `step` lines, the moving edge
// follows (the new first line scrolling back, the new last one scrolling on), never past the
// table's last line.
bool ScrollTurn(HWND sheet, bool rows, int step) {
  TableRecord* t = T();
  // A reference on purpose: after ScrollViewTo the same name gives the new view, from which the
  // edge below is taken.
  CellRange& v = t->visibleRange;
  const int limit = rows ? MAX_ROWS : MAX_COLUMNS;
  const int first = rows ? v.top : v.left, last = rows ? v.bottom : v.right;
  if (step > 0 && last >= limit) return false;
  const int moved = std::clamp(first + step, 1, limit);
  if (moved == first) return false;
  if (rows) {
    ScrollViewTo(v.left, static_cast<std::int16_t>(moved));
  } else {
    ScrollViewTo(static_cast<std::int16_t>(moved), v.top);
  }
  const int edge = step < 0 ? (rows ? v.top : v.left) : std::min<int>(rows ? v.bottom : v.right, limit);
  const auto reached = static_cast<std::int16_t>(std::clamp(edge, 1, limit));
  SheetDc dc(sheet);
  // Only the scrolled direction gets a new value; the other keeps the line last reached, so row
  // and column turns can follow each other in a diagonal drag.
  ExtendMouseSelection(dc.dc, rows ? t->anchorColumn : reached, rows ? reached : t->anchorRow);
  return true;
}

// Runs its own loop inside the handling of one mouse move, so the view keeps scrolling while the
// pointer rests outside the cells. It ends when the steps become 0, the button is released, the
// capture is lost or the selection drag is no longer on.
void AutoScrollDrag(HWND sheet, POINT logical) {
  int columnStep = 0, rowStep = 0;
  {
    SheetDc dc(sheet);
    AutoScrollSteps(dc.dc, logical, &columnStep, &rowStep);
  }
  while (columnStep != 0 || rowStep != 0) {
    // The drag is over once the sheet lost the capture or the button is up.
    if (GetCapture() != sheet || (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0 || T() == nullptr ||
        T()->mouseSelecting == 0) {
      return;
    }
    MSG msg;
    bool ended = false;
    // Only mouse messages for the sheet are taken here. A move that still asks for scrolling just
    // updates the steps, and mouse messages other than moves and the left button's release are
    // removed and dropped.
    while (!ended && PeekMessage(&msg, sheet, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      if (msg.message == WM_MOUSEMOVE) {
        SheetDc dc(sheet);
        const POINT moved = ToLogical(dc.dc, ClientPoint(msg.lParam));
        AutoScrollSteps(dc.dc, moved, &columnStep, &rowStep);
        if (columnStep == 0 && rowStep == 0) {
          // The pointer is back where no scrolling is due. The move is dispatched so that the
          // normal handler extends the selection to that cell, and this loop ends.
          DispatchMessage(&msg);
          ended = true;
        }
      } else if (msg.message == WM_LBUTTONUP) {
        DispatchMessage(&msg);
        ended = true;
      }
    }
    if (ended) return;
    if (rowStep != 0) ScrollTurn(sheet, true, rowStep);
    if (columnStep != 0) ScrollTurn(sheet, false, columnStep);
    // Paints at once, because this loop does not fetch paint messages itself.
    UpdateWindow(sheet);
    WaitForEvent(GetTickCount() + kAutoScrollTurn);
  }
}

// ---- hover and the buttons ---------------------------------------------------------------------

void UpdateBorderCursor(HWND sheet, POINT client) {
  TableRecord* t = T();
  SheetDc dc(sheet);
  // Besides the kind, the hit test stores the sized column or row in the table record, which is
  // where the drag finds it.
  const WORD kind = HitTestBorder(dc.dc, ToLogical(dc.dc, client));
  if (kind == BORDER_COLUMN || kind == BORDER_ROW) {
    std::snprintf(mouseState.sizeStatusFormat, sizeof mouseState.sizeStatusFormat, "%s",
                  LoadUiString(kind == BORDER_COLUMN ? IDS_SIZE_COLUMN : IDS_SIZE_ROW));
    SetCursor(kind == BORDER_COLUMN ? engineSettings.columnBorderCursor : engineSettings.rowBorderCursor);
  } else if (kind == BORDER_SELECTION_FRAME) {
    SetCursor(engineSettings.arrowCursor);
  }
  t->sizingKind = kind;
  mouseState.pointerOnBorder = kind == BORDER_COLUMN || kind == BORDER_ROW;
  t->sizingLineX = t->sizingLineY = 0;
  mouseState.lastHoverPoint = client;
  mouseState.sizingFirstMove = false;
}

// The order matters: an entry being edited is committed first, then a border press starts sizing,
// then the selection's frame starts a drag of the selection, and only what is left starts a new
// selection.
void LeftButtonDown(HWND sheet, POINT client) {
  TableRecord* t = T();
  if (t->editing != 0) {
    if (StartMouseSelection(sheet, client) == 0) return;  // a failed commit ends the click
  } else if (t->cellEditor != 0 && IsWindowVisible(t->cellEditor)) {
    SendMessage(t->cellEditor, TWM_CELLEDIT_ACTIVATE, 0, 0);  // the in-cell editor goes
  }
  if (mouseState.pointerOnBorder) {
    if (t->editing != 0) return;
    SheetDc dc(sheet);
    StartBorderDrag(sheet, ToLogical(dc.dc, client), dc.dc);
    return;
  }
  if (t->sizingKind == BORDER_SELECTION_FRAME && t->editing == 0) {
    coreServices.startSelectionDrag(sheet);  // the selection is dragged (OLE layer)
    SyncEditingState();
    return;
  }
  if (t->editing == 0 && StartMouseSelection(sheet, client) != 0) {
    t->mouseSelecting = 1;
    // The drag starts with the moving end on the cursor cell, so moves inside that cell change
    // nothing.
    t->anchorColumn = t->cursorColumn;
    t->anchorRow = t->cursorRow;
    // Capture keeps the moves coming when the pointer leaves the window; its loss is also how the
    // move handler and the auto-scroll learn that the drag is over.
    SetCapture(sheet);
  }
  SyncEditingState();
}

void LeftButtonUp(HWND sheet, POINT /*client*/) {
  TableRecord* t = T();
  if (t->resizing != 0) {
    SheetDc dc(sheet);
    // Has to run before sizingKind is cleared below, since it reads from it whether a column or a
    // row was sized.
    EndBorderDrag(sheet, dc.dc);
  }
  if (t->mouseSelecting != 0) {
    t->mouseSelecting = 0;
    if (GetCapture() == sheet) ReleaseCapture();
  }
  t->sizingKind = 0;
  mouseState.pointerOnBorder = false;
  ShowStatusText(134);
}

// Selects what a right click hits unless the selection already holds it; 1 for any hit.
int SelectForContextMenu(HWND sheet, POINT client, std::int16_t* column, std::int16_t* row) {
  TableRecord* t = T();
  SetFocus(sheet);
  {
    SheetDc dc(sheet);
    HitTestCell(ToLogical(dc.dc, client), column, row, &t->visibleRange);
  }
  const std::int16_t c = *column, r = *row;
  // The corner where both headings meet and points beyond the table count as no hit, so no menu
  // appears for them.
  if (r < 0 || (c == 0 && r == 0) || c > MAX_COLUMNS || r > MAX_ROWS) return 0;
  const CellRange& s = t->selection;
  if (r == 0) {
    if (t->selectionKind != SEL_COLUMNS) SetCursorAndSelection(sheet, SEL_COLUMNS, c, 1, CellRange{c, 1, c, GetLastUsedRow()});
  } else if (c == 0) {
    if (t->selectionKind != SEL_ROWS) {
      // The range ends one column after the last used one but not past 256: a last used column of
      // 5 gives 6, and 256 stays 256.
      SetCursorAndSelection(sheet, SEL_ROWS, 1, r,
                            CellRange{1, r, static_cast<std::int16_t>(std::min(t->lastUsedColumn + 1, 256)), r});
    }
  } else if (!(t->selectionKind == SEL_CELLS && c >= s.left && c <= s.right && r >= s.top && r <= s.bottom)) {
    // Reached only for a cell outside the current cell selection; a right click inside it keeps
    // the whole range for the menu's commands.
    SetCursorAndSelection(sheet, SEL_CELLS, c, r, CellRange{c, r, c, r});
  }
  return 1;
}

}  // namespace

// ---- the operations ----------------------------------------------------------------------------

int StartMouseSelection(HWND sheet, POINT client) {
  TableRecord* t = T();
  SetFocus(sheet);
  std::int16_t column = 0, row = 0;
  {
    SheetDc dc(sheet);
    HitTestCell(ToLogical(dc.dc, client), &column, &row, &t->visibleRange);
  }
  // Checked before the commit, so a click on the corner or beyond the table leaves an entry being
  // edited as it is.
  if (row < 0 || (column == 0 && row == 0) || column > MAX_COLUMNS || row > MAX_ROWS) return 0;
  if (t->editing != 0 &&
      TryCommitEntry(sheet, t->entryLine, t->cursorRow, t->cursorColumn, &t->visibleRange, &t->selection, &t->editing) == 0) {
    return 0;  // the entry stays; the focus went back to the entry line
  }
  if (row == 0) {
    // A click on a heading selects the whole line and puts the cursor in its first cell; the
    // cursor has to lie inside the selection.
    SetCursorAndSelection(sheet, SEL_COLUMNS, column, 1, CellRange{column, 1, column, MAX_ROWS});
  } else if (column == 0) {
    SetCursorAndSelection(sheet, SEL_ROWS, 1, row, CellRange{1, row, MAX_COLUMNS, row});
  } else {
    SetCursorAndSelection(sheet, SEL_CELLS, column, row, CellRange{column, row, column, row});
  }
  UpdateWindow(sheet);
  return 1;
}

// Inside the cells only the selection's frame can be hit, in the headings only a line's border. A
// border hit also writes sizingColumn or sizingRow; other results leave them as they were.
WORD HitTestBorder(HDC dc, POINT p) {
  TableRecord* t = T();
  const CellRange& v = t->visibleRange;
  const POINT pixel = PixelsToLogical(dc, 1);
  if (p.x >= t->rowHeaderWidth && p.y >= t->columnHeaderHeight) {
    RECT r{};
    if (!GetVisibleRangeRect(&t->selection, &r, true)) return BORDER_NONE;
    // The frame is a band four pixels wide on the inner side of the selection; a point just
    // outside the selection does not count.
    const int dx = 4 * pixel.x, dy = 4 * pixel.y;
    const bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    const bool nearFrame = p.x < r.left + dx || p.x >= r.right - dx || p.y < r.top + dy || p.y >= r.bottom - dy;
    return inside && nearFrame ? BORDER_SELECTION_FRAME : BORDER_NONE;
  }
  const CellRange& s = t->selection;
  // A block of several cells switches border sizing off; a single cell or a selection of whole
  // lines does not.
  if (t->selectionKind == SEL_CELLS && (s.left != s.right || s.top != s.bottom)) return BORDER_NONE;
  if (p.y < t->columnHeaderHeight && p.x >= t->rowHeaderWidth) {
    if (t->selectionKind == SEL_ROWS || p.y < 2 || p.y > t->columnHeaderHeight - 2) return BORDER_NONE;
    // The left edge of column i is the border of column i - 1, hence the start at left + 1 and the
    // subtraction below. The first match wins, so next to a hidden column the visible one before
    // it is reported.
    for (int i = v.left + 1; i <= v.right; ++i) {
      const std::int32_t border = ColumnLeft(static_cast<std::int16_t>(i), v.left);
      if (std::abs(p.x - border) <= 2 * pixel.x) {
        t->sizingColumn = static_cast<WORD>(i - 1);
        return BORDER_COLUMN;
      }
    }
  } else if (p.x < t->rowHeaderWidth && p.y >= t->columnHeaderHeight) {
    if (t->selectionKind == SEL_COLUMNS || p.x < 2 || p.x > t->rowHeaderWidth - 2) return BORDER_NONE;
    for (int i = v.top + 1; i <= v.bottom; ++i) {
      const std::int32_t border = RowTop(static_cast<std::int16_t>(i), v.top);
      if (std::abs(p.y - border) <= 2 * pixel.y) {
        t->sizingRow = static_cast<WORD>(i - 1);
        return BORDER_ROW;
      }
    }
  }
  return BORDER_NONE;
}

void AutoScrollSteps(HDC dc, POINT p, int* columnStep, int* rowStep) {
  const TableRecord* t = T();
  POINT bars{static_cast<std::int16_t>(GetSystemMetrics(SM_CXVSCROLL)), static_cast<std::int16_t>(GetSystemMetrics(SM_CYHSCROLL))};
  bars = PixelsToLogical(dc, 1);
  // The size of one pixel times the scroll bar's width gives the bar in logical units; the minimum
  // of 1 keeps the division below from dividing by zero.
  bars.x = static_cast<std::int16_t>(std::max<int>(1, bars.x * GetSystemMetrics(SM_CXVSCROLL)));
  bars.y = static_cast<std::int16_t>(std::max<int>(1, bars.y * GetSystemMetrics(SM_CYHSCROLL)));
  const int x = std::clamp<int>(p.x, 0, t->cellAreaRight + bars.x);
  const int y = std::clamp<int>(p.y, 0, t->cellAreaBottom + bars.y);
  // 16-bit divisions that truncate toward zero: -1..-3 before the headings' end, 1..3 beyond.
  auto step = [](int at, int heading, int far, int bar) {
    // With a heading of 600, a point at 600 gives -1, at 300 gives -2 and at 0 gives -3. A heading
    // of size 0 cannot be divided by and gives -1.
    if (at <= heading) return heading > 0 ? 2 * (at - heading) / heading - 1 : -1;
    // With a bar of 240, a point 1 unit past the far edge gives 1, 120 units give 2 and 240 units
    // give 3, so the speed grows across the scroll bar's width.
    if (at > far) return 2 * (at - far) / bar + 1;
    return 0;
  };
  *columnStep = t->selectionKind == SEL_ROWS ? 0 : std::clamp(step(x, t->rowHeaderWidth, t->cellAreaRight, bars.x), -3, 3);
  *rowStep = t->selectionKind == SEL_COLUMNS ? 0 : std::clamp(step(y, t->columnHeaderHeight, t->cellAreaBottom, bars.y), -3, 3);
}

void ShowSheetContextMenu(HWND window, POINT client, std::int16_t column, std::int16_t row) {
  // The caller passes -1 for both column and row to mean the entry line; 0 stands for a heading,
  // as in the hit test.
  const WORD id = column == -1 && row == -1 ? MENU_ENTRY_LINE
                  : column == 0             ? MENU_ROW_HEADING
                  : row == 0                ? MENU_COLUMN_HEADING
                                            : MENU_CELL;
  const HMENU menu = LoadSuiteMenu(id);
  if (menu == 0) return;
  const HMENU popup = GetSubMenu(menu, 0);
  if (popup != 0) {
    POINT screen = client;
    ClientToScreen(window, &screen);
    // The chosen command goes to the host's frame window, not to the window that was clicked.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, lifecycle.hostFrameWindow, nullptr);
  }
  // Destroying the menu also destroys the popup, which is a part of it.
  DestroyMenu(menu);
}

LRESULT HandleSheetMouse(HWND sheet, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  const POINT client = ClientPoint(lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
      LeftButtonDown(sheet, client);
      break;
    case WM_MOUSEMOVE:
      // A running drag takes the move first, sizing before selecting. The border under the pointer
      // is looked up only when neither is active, so a drag cannot change its own sizingKind on
      // the way.
      if (t->resizing != 0) {
        SheetDc dc(sheet);
        MoveBorderDrag(dc.dc, client, ToLogical(dc.dc, client));
      } else if (t->mouseSelecting != 0) {
        if (GetCapture() != sheet) {
          t->mouseSelecting = 0;  // the capture went elsewhere: the drag is over
        } else {
          TrackMouseSelection(sheet, client);
        }
      } else {
        UpdateBorderCursor(sheet, client);
      }
      break;
    case WM_LBUTTONUP:
      LeftButtonUp(sheet, client);
      break;
    case WM_RBUTTONDOWN: {
      // A right click during an edit is ignored, so it neither moves the cursor nor commits the
      // entry.
      if (t->editing != 0) break;
      std::int16_t column = 0, row = 0;
      if (SelectForContextMenu(sheet, client, &column, &row) != 0) ShowSheetContextMenu(sheet, client, column, row);
      break;
    }
    default:
      break;
  }
  return 0;
}
