// Formula point mode (pointmode.h).
#include "sheetui/pointmode.h"

#include <algorithm>
#include <cstring>

#include "core/helpers.h"
#include "core/limits.h"
#include "platform/user/user.h"
#include "render/geometry.h"
#include "render/selection.h"
#include "sheetui/sheetdc.h"

namespace {

// Turns clicks, drags and arrow keys into cell references written into the entry line while a
// formula is typed. The state lives in the current table's record: a handler loads a copy, changes
// it and stores it back, so a change that is not stored is lost. A mouse drag runs through
// StartPointing, TrackPointing and EndPointingDrag; HandlePointingKey runs the keyboard side, and
// PointingSwallows holds back the messages that follow a consumed decimal key. Both sides frame
// the range and erase the frame by drawing it again, so the old bounds must be kept until then.
constexpr std::int16_t kLastColumn = 256, kLastRow = 16384;
constexpr WPARAM VK_FULL_STOP = 190;

TableRecord* T() { return tables.currentTable; }

bool Valid(const CellRange& r) { return r.left > 0 && r.top > 0 && r.right > 0 && r.bottom > 0; }
bool Same(const CellRange& a, const CellRange& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Drawing and erasing are the same call. An all-zero range draws nothing, so callers may pass the
// state before the first range exists.
void DrawFrame(HWND sheet, std::int16_t kind, const CellRange& range) {
  if (sheet == 0 || !Valid(range)) return;
  SheetDc dc(sheet);
  DrawDragFrame(dc.dc, kind, &range, &T()->visibleRange);
}

bool ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

DWORD Selection(HWND entryLine) { return static_cast<DWORD>(SendMessage(entryLine, EM_GETSEL, 0, 0)); }

// Replaces the entry line's selection by `text` and returns the span the text took, read from the
// edit itself (the entry line may keep fewer characters than were given).
DWORD ReplaceSelection(HWND entryLine, const char* text) {
  // The start is read before the replacement, the end after it, when the caret stands behind the
  // new text: with the caret at 5 and two characters kept, the span is 5 to 7.
  const WORD start = LOWORD(Selection(entryLine));
  SendMessage(entryLine, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
  const WORD end = HIWORD(Selection(entryLine));
  return static_cast<DWORD>(MAKELONG(start, std::max(start, end)));
}

// The span of the reference written: selected, so that the next change replaces it.
void InsertPointReference(HWND entryLine, const CellRange& range) {
  char text[2 * CELL_REF_TEXT_SIZE];
  FormatPointReference(&range, false, text);
  const DWORD span = ReplaceSelection(entryLine, text);
  // This form of EM_SETSEL takes start and end packed in lParam, and the 1 in wParam keeps the
  // edit from scrolling to the caret.
  SendMessage(entryLine, EM_SETSEL, 1, static_cast<LPARAM>(span));
}

// Unlike the mouse path, this leaves the caret behind the reference instead of selecting it, so
// the next ordinary key types after it. The span is handed back through keysSel, and the following
// arrow key selects it again to overwrite it.
void ReplaceKeyPointReference(HWND entryLine, const CellRange& range, DWORD* keysSel, bool rangeForm) {
  char text[2 * CELL_REF_TEXT_SIZE];
  FormatPointReference(&range, rangeForm, text);
  SendMessage(entryLine, EM_SETSEL, 0, static_cast<LPARAM>(*keysSel));
  const DWORD span = ReplaceSelection(entryLine, text);
  SendMessage(entryLine, EM_SETSEL, 0, MAKELONG(HIWORD(span), HIWORD(span)));
  *keysSel = span;
}

// Puts two corners given in any order into a valid range: corners (3,5) and (1,2) give columns 1
// to 3, rows 2 to 5. For whole rows the columns are ignored, for whole columns the rows.
CellRange Span(std::int16_t kind, std::int16_t c1, std::int16_t r1, std::int16_t c2, std::int16_t r2) {
  const auto left = std::min(c1, c2), right = std::max(c1, c2), top = std::min(r1, r2), bottom = std::max(r1, r2);
  if (kind == SEL_ROWS) return CellRange{1, top, kLastColumn, bottom};
  if (kind == SEL_COLUMNS) return CellRange{left, 1, right, kLastRow};
  return CellRange{left, top, right, bottom};
}

// The cell under a client point of the sheet, clamped into the cell area and the table.
void CellAt(HWND sheet, LPARAM lParam, std::int16_t* column, std::int16_t* row) {
  const TableRecord* t = T();
  SheetDc dc(sheet);
  // The signed casts keep a position left of or above the window negative; capture delivers such
  // points during a drag.
  POINT point{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
  DPtoLP(dc.dc, &point, 1);
  // A point over the headings is moved to the edge of the cell area, so a drag across them yields
  // a cell and not the 0 that stands for a heading.
  point.x = std::max<decltype(point.x)>(point.x, HeadingWidth());
  point.y = std::max<decltype(point.y)>(point.y, HeadingHeight());
  HitTestCell(point, column, row, &t->visibleRange);
  *column = std::clamp<std::int16_t>(*column, std::max<std::int16_t>(1, t->visibleRange.left), kLastColumn);
  *row = std::clamp<std::int16_t>(*row, std::max<std::int16_t>(1, t->visibleRange.top), kLastRow);
}

// Scrolls the view one line when the moved edge left it, while the cursor cell stays in view.
void KeepEdgeInView(const CellRange& range, WPARAM key) {
  TableRecord* t = T();
  if (tables.activeTableWindow == 0) return;
  const CellRange& v = t->visibleRange;
  // Scrolling down drops the top row, so the cursor must be below it: with rows 1 to 20 in view
  // and the range reaching row 21, a cursor in row 1 blocks the scroll and one in row 2 allows it.
  if (key == VK_DOWN && range.bottom > v.bottom && t->cursorRow > v.top) {
    SendMessage(tables.activeTableWindow, WM_VSCROLL, SB_LINEDOWN, 0);
  } else if (key == VK_UP && range.top < v.top && t->cursorRow < v.bottom - 1) {
    SendMessage(tables.activeTableWindow, WM_VSCROLL, SB_LINEUP, 0);
  } else if (key == VK_RIGHT && range.right > v.right && t->cursorColumn > v.left) {
    SendMessage(tables.activeTableWindow, WM_HSCROLL, SB_LINEDOWN, 0);
  } else if (key == VK_LEFT && range.left < v.left && t->cursorColumn < v.right - 1) {
    SendMessage(tables.activeTableWindow, WM_HSCROLL, SB_LINEUP, 0);
  }
}

// Leaves pointKeysActive to the caller, and the reference stays in the entry line. The frame has
// to be erased before pointRange is zeroed, since the bounds are needed to draw it again.
void EndKeys(PointModeState& s) {
  s.pointKeysSel = 0;
  s.pointExtend = 0;
  if (Valid(s.pointRange)) {
    DrawFrame(T()->gridWindow, SEL_CELLS, s.pointRange);
    s.pointRange = CellRange{0, 0, 0, 0};
  }
}

}  // namespace

PointModeState LoadPointMode(const TableRecord* table) {
  PointModeState state{};
  std::memcpy(&state, table->pointMode, sizeof state);
  return state;
}

void StorePointMode(TableRecord* table, const PointModeState& state) {
  std::memcpy(table->pointMode, &state, sizeof state);
}

// With rangeForm a single cell is written on both sides of the colon, which shows that a range has
// been started.
void FormatPointReference(const CellRange* range, bool rangeForm, char* buffer) {
  FormatCellRef(buffer, range->left, range->top);
  if (rangeForm || range->left != range->right || range->top != range->bottom) {
    std::strcat(buffer, ":");
    FormatCellRef(buffer + std::strlen(buffer), range->right, range->bottom);
  }
}

int IsPointingEntry() {
  const TableRecord* t = T();
  if (t == nullptr || t->editing == 0 || t->entryLine == 0) return 0;
  // Room for one character and the terminator, so only the start of the text is fetched; an empty
  // entry leaves the terminator and gives 0.
  char first[2] = "";
  GetWindowText(t->entryLine, first, sizeof first);
  return first[0] == '=' ? 1 : 0;
}

int StartPointing(HWND sheet, LPARAM lParam) {
  TableRecord* t = T();
  if (IsPointingEntry() == 0) return 0;
  PointModeState s = LoadPointMode(t);
  if (s.pointKeysActive != 0) {
    EndKeys(s);
    s.pointKeysActive = 0;
  }
  // Selects the reference the previous drag wrote, so that the new one replaces it. With no
  // remembered span the reference goes in at the current selection.
  if (s.pointInsertSel != 0) SendMessage(t->entryLine, EM_SETSEL, 0, static_cast<LPARAM>(s.pointInsertSel));
  s.pointInsertSel = 0;  // used: the selection change forgets it
  SheetDc dc(sheet);
  POINT point{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
  DPtoLP(dc.dc, &point, 1);
  std::int16_t column = 0, row = 0;
  HitTestCell(point, &column, &row, &t->visibleRange);
  // Row 0 is the column heading and column 0 the row heading; both 0 is the crossing, which
  // selects nothing.
  const bool hit = row >= 0 && !(row == 0 && column == 0) && column <= kLastColumn && row <= kLastRow;
  if (!hit) {
    // Keyboard pointing may just have ended above, so the state is stored even though the click
    // missed.
    StorePointMode(t, s);
    MessageBeep(0);
    return 0;
  }
  if (row == 0) {
    s.pointKind = SEL_COLUMNS;
    s.pointRange = CellRange{column, 1, column, kLastRow};
  } else if (column == 0) {
    s.pointKind = SEL_ROWS;
    s.pointRange = CellRange{1, row, kLastColumn, row};
  } else {
    s.pointKind = SEL_CELLS;
    s.pointRange = CellRange{column, row, column, row};
  }
  DrawDragFrame(dc.dc, s.pointKind, &s.pointRange, &t->visibleRange);
  SetFocus(t->entryLine);
  InsertPointReference(t->entryLine, s.pointRange);
  s.pointDragging = 1;
  // There are two anchors: pointAnchorColumn and pointAnchorRow stay the fixed corner for the
  // whole drag, while the table's own anchor follows the pointer and lets TrackPointing skip moves
  // within one cell.
  s.pointAnchorColumn = t->anchorColumn = s.pointRange.left;
  s.pointAnchorRow = t->anchorRow = s.pointRange.top;
  // Stored after the calls to the entry line, so this state replaces anything they wrote to the
  // table's copy meanwhile.
  StorePointMode(t, s);
  SetCapture(sheet);
  return 1;
}

int TrackPointing(HWND sheet, LPARAM lParam) {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  PointModeState s = LoadPointMode(t);
  if (s.pointDragging == 0) return 0;
  std::int16_t column = 0, row = 0;
  CellAt(sheet, lParam, &column, &row);
  if (column == t->anchorColumn && row == t->anchorRow) return 1;
  t->anchorColumn = column;
  t->anchorRow = row;
  const CellRange range = Span(s.pointKind, s.pointAnchorColumn, s.pointAnchorRow, column, row);
  // The cell can change without the range changing, as when a row drag moves sideways; redrawing
  // and rewriting are then skipped.
  if (Same(range, s.pointRange)) return 1;
  DrawFrame(sheet, s.pointKind, s.pointRange);
  s.pointRange = range;
  DrawFrame(sheet, s.pointKind, s.pointRange);
  StorePointMode(t, s);
  SetFocus(t->entryLine);
  InsertPointReference(t->entryLine, range);
  return 1;
}

int EndPointingDrag(HWND sheet, LPARAM lParam) {
  TableRecord* t = T();
  if (t == nullptr || LoadPointMode(t).pointDragging == 0) return 0;
  // Takes in the release position first. It stores its own changes, so the state must be loaded
  // after this call, not before.
  TrackPointing(sheet, lParam);
  PointModeState s = LoadPointMode(t);
  s.pointDragging = 0;
  DrawFrame(sheet, s.pointKind, s.pointRange);
  s.pointRange = CellRange{0, 0, 0, 0};
  StorePointMode(t, s);
  ReleaseCapture();
  // The last reference is still selected from its insertion, so the selection is its span; the
  // caret is then put at its end.
  const DWORD span = Selection(t->entryLine);
  SendMessage(t->entryLine, EM_SETSEL, 0, MAKELONG(HIWORD(span), HIWORD(span)));
  s.pointInsertSel = span;  // after the collapse, which forgets the last one
  StorePointMode(t, s);
  return 1;
}

// Needs a current table, and leaves it to the caller to decide that the entry is a formula. The
// result doubles as the new pointKeysActive: a key that returns 0 leaves pointing inactive.
int HandlePointingKey(HWND entryLine, WPARAM key) {
  TableRecord* t = T();
  PointModeState s = LoadPointMode(t);
  s.pointKind = SEL_CELLS;
  const bool pointing = s.pointKeysActive != 0;
  int result = 0;
  switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      // The first arrow key takes over the entry line's selection, so selected text is replaced
      // and a bare caret just gets the reference inserted.
      if (!pointing || s.pointKeysSel == 0) s.pointKeysSel = Selection(entryLine);
      const CellRange before = s.pointRange;
      // Pointing starts from the cursor cell and then moves, so with the cursor in column 3, row 5
      // the first right arrow points at column 4, row 5.
      if (!Valid(s.pointRange)) {
        s.pointRange = CellRange{t->cursorColumn, t->cursorRow, t->cursorColumn, t->cursorRow};
        s.pointAnchorColumn = t->cursorColumn;
        s.pointAnchorRow = t->cursorRow;
        s.pointExtend = 0;
      }
      const bool extend = ShiftDown() || s.pointExtend != 0;
      CellRange& r = s.pointRange;
      // A plain arrow after an extension falls back to the top-left cell before moving: columns 2
      // to 4, rows 2 to 6 with a right arrow gives column 3, row 2.
      if (!extend) {
        r.right = r.left;
        r.bottom = r.top;
        s.pointAnchorColumn = r.left;
        s.pointAnchorRow = r.top;
      }
      const int dc = key == VK_LEFT ? -1 : (key == VK_RIGHT ? 1 : 0);
      const int dr = key == VK_UP ? -1 : (key == VK_DOWN ? 1 : 0);
      if (!extend) {
        // At the table's edge the range stays put, but the key is still consumed and the reference
        // rewritten.
        if (r.left + dc >= 1 && r.right + dc <= kLastColumn && r.top + dr >= 1 && r.bottom + dr <= kLastRow) {
          r = CellRange{static_cast<std::int16_t>(r.left + dc), static_cast<std::int16_t>(r.top + dr),
                        static_cast<std::int16_t>(r.right + dc), static_cast<std::int16_t>(r.bottom + dr)};
        }
        s.pointAnchorColumn = r.left;  // the moved cell is the fixed corner of a later extension
        s.pointAnchorRow = r.top;
      } else {
        // The corner away from the fixed one moves.
        const int movingColumn = (r.left == s.pointAnchorColumn ? r.right : r.left) + dc;
        const int movingRow = (r.top == s.pointAnchorRow ? r.bottom : r.top) + dr;
        if (movingColumn >= 1 && movingColumn <= kLastColumn && movingRow >= 1 && movingRow <= kLastRow) {
          r = Span(SEL_CELLS, s.pointAnchorColumn, s.pointAnchorRow, static_cast<std::int16_t>(movingColumn),
                   static_cast<std::int16_t>(movingRow));
        }
      }
      // Scrolls before the frames are drawn, because DrawFrame reads the visible range.
      KeepEdgeInView(r, key);
      if (Valid(before)) DrawFrame(t->gridWindow, SEL_CELLS, before);
      DrawFrame(t->gridWindow, SEL_CELLS, r);
      SetFocus(entryLine);
      ReplaceKeyPointReference(entryLine, r, &s.pointKeysSel, s.pointExtend != 0);
      result = 1;
      break;
    }
    case VK_DECIMAL:
    case VK_FULL_STOP:
      // The decimal key turns the reference into its range form and makes later arrows extend
      // without Shift, until EndKeys clears the flag. When not pointing it passes on to the edit
      // control as a normal character.
      if (pointing) {
        s.pointExtend = 1;
        ReplaceKeyPointReference(entryLine, s.pointRange, &s.pointKeysSel, true);
        result = 1;
      }
      break;
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
      // These keys neither start nor end pointing: they are consumed while it is active and passed
      // on otherwise.
      result = s.pointKeysActive;
      break;
    default:
      if (pointing) EndKeys(s);
      break;
  }
  s.pointKeysActive = static_cast<std::int16_t>(result);
  StorePointMode(t, s);
  return result;
}

int PointingSwallows(UINT message, WPARAM key) {
  const TableRecord* t = T();
  if (t == nullptr) return 0;
  const PointModeState s = LoadPointMode(t);
  if (s.pointKeysActive == 0 || s.pointExtend == 0) return 0;
  // Characters and key codes overlap, so the message decides how to compare: VK_DECIMAL is 110,
  // which as a character is the letter n.
  if (message == WM_CHAR) return key == '.' ? 1 : 0;
  return key == VK_DECIMAL || key == VK_FULL_STOP ? 1 : 0;
}

void EndKeyPointing() {
  TableRecord* t = T();
  if (t == nullptr) return;
  PointModeState s = LoadPointMode(t);
  if (s.pointKeysActive == 0) return;
  EndKeys(s);
  s.pointKeysActive = 0;
  StorePointMode(t, s);
}

// Touches only the remembered span, so it can run during a drag or keyboard pointing without
// disturbing either.
void ForgetPointInsertSel() {
  TableRecord* t = T();
  if (t == nullptr) return;
  PointModeState s = LoadPointMode(t);
  s.pointInsertSel = 0;
  StorePointMode(t, s);
}
