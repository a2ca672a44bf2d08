// The in-cell editor.
#include "sheetui/celledit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/cellformat.h"
#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "numfmt/formattable.h"
#include "numfmt/typedentry.h"
#include "platform/windows.h"
#include "render/celltext.h"
#include "sheetui/entry.h"
#include "sheetui/sheetwnd.h"

namespace {

constexpr WORD IDS_NOT_ENOUGH_MEMORY = 4021;
constexpr int kTextSize = 256;       // the editor's text: 255 characters and the NUL
constexpr int kCodeSize = 128;       // a format code made from the edited runs
// Added after the mapping to device pixels, so it stays three pixels whatever the sheet's scale.
// CharFromX subtracts it again.
constexpr int kCaretOffset = 3;      // device pixels from the left edge to the text's start
constexpr int kHitOffset = 6;        // device pixels a click is taken left of where it lands
// The text has at most 255 characters, so a step of this size passes either end from any caret
// position and is then clamped to it.
constexpr std::int16_t kLineDelta = 255;  // Home and End: to the text's ends

TableRecord* T() { return tables.currentTable; }

// Zero unless this window is the current table's cell editor. Callers then fall back to the
// editor's own text or leave the entry line alone.
HWND EntryLineOf(HWND editor) {
  const TableRecord* t = T();
  return t != nullptr && t->cellEditor == editor ? t->entryLine : 0;
}

// The state's handle is kept in the window's first extra word. It is zero until CreateEditor has
// stored it and again after DestroyEditor, and the result is then null.
CellEditState* StateOf(HWND editor) {
  const auto handle = static_cast<HLOCAL>(GetWindowWord(editor, 0));
  return handle != 0 ? static_cast<CellEditState*>(LocalLock(handle)) : nullptr;
}

// editInCell on a number or formula cell: the editor shows the cell's display text, which only
// takes character formats.
bool ReadOnlyText(const CellEditState* state) {
  const TableRecord* t = T();
  return t != nullptr && t->editInCell != 0 && state->numericCell != 0;
}

// The editor's text: the entry line's, or its own window text for a read-only display.
std::string EditText(HWND editor) {
  // The message goes through CELLWNDPROC, which chooses between the entry line and the window's
  // own text. Code here should use this function rather than ask either one directly.
  char text[kTextSize] = "";
  const int length = static_cast<int>(SendMessage(editor, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)));
  return std::string(text, static_cast<std::size_t>(std::clamp(length, 0, kTextSize - 1)));
}

int TextLength(HWND editor) { return static_cast<int>(SendMessage(editor, WM_GETTEXTLENGTH, 0, 0)); }

// The effective format of the edited text (the default format when the state holds none).
CellFormat EditFormat(const CellEditState* state) {
  CellFormat format{};
  GetEffectiveFormat(state != nullptr ? state->editFormatId : 0, &format);
  return format;
}

bool IsSeparator(char c) {
  // NUL counts as a separator as well, so a character past the end of a text ends a word.
  return c == '\0' || std::strchr(engineSettings.cellEditSeparators, c) != nullptr;
}

// ---- positions and pixels -----------------------------------------------------------------------

// Device pixels of the text up to `position`, from the editor's left edge.
int XOfCharIn(HDC dc, const std::string& text, const FontRun* runs, int position) {
  position = std::clamp(position, 0, static_cast<int>(text.size()));
  POINT extent{0, 0};
  // Nothing is measured for position 0; the extent stays 0 and the result is the caret offset
  // alone.
  if (position > 0) {
    extent.x = static_cast<std::int16_t>(
        LOWORD(MeasureRunText(dc, text.c_str(), static_cast<int>(text.size()), 0, position, runs)));
  }
  // The width is mapped as a point, so it picks up the origin of the mapping. Mapping (0, 0) too
  // and subtracting leaves the plain distance: if the width maps to 40 and the origin to 0, the
  // result is 43.
  POINT origin{0, 0};
  LPtoDP(dc, &extent, 1);
  LPtoDP(dc, &origin, 1);
  return extent.x - origin.x + kCaretOffset;
}

// Text, format and mapping are fetched afresh on each call, so the result fits the current text.
// The font runs are measured in the sheet's logical units, hence SetSheetMapping before measuring.
int XOfChar(CellEditState* state, int position) {
  const HWND editor = state->window;
  const HDC dc = GetDC(editor);
  SetSheetMapping(dc);
  const CellFormat format = EditFormat(state);
  const int x = XOfCharIn(dc, EditText(editor), format.runList, position);
  ReleaseDC(editor, dc);
  return x;
}

// Counts the character starts that lie at or left of x - 6. With characters 10 pixels wide, a
// click at 15 gives position 1 (0 <= 9, but 10 > 9) and a click at 18 gives 2 (10 <= 12). Clicks
// left of pixel 6 give 0, and clicks far to the right give the text's length.
int CharFromX(CellEditState* state, int x) {
  const HWND editor = state->window;
  const HDC dc = GetDC(editor);
  SetSheetMapping(dc);
  const CellFormat format = EditFormat(state);
  const std::string text = EditText(editor);
  const int length = static_cast<int>(text.size());
  int position = 0;
  while (position < length && XOfCharIn(dc, text, format.runList, position) - kCaretOffset <= x - kHitOffset) {
    ++position;
  }
  ReleaseDC(editor, dc);
  return position;
}

// Spans the selected characters over the full client height. The rectangle stays empty while
// selStart is negative.
void GetEditSelectionRect(CellEditState* state, RECT* rect) {
  *rect = RECT{};
  if (state->selStart < 0) return;
  RECT client{};
  GetClientRect(state->window, &client);
  rect->left = static_cast<std::int16_t>(XOfChar(state, state->selStart));
  rect->right = static_cast<std::int16_t>(XOfChar(state, state->selEnd));
  rect->top = client.top;
  rect->bottom = client.bottom;
}

// Inverting twice restores the pixels, so this both shows and removes the selection. Whoever
// changes selStart or selEnd has to call it before the change, while the old rectangle can still
// be worked out, and again after it.
void InvertSelection(CellEditState* state) {
  if (state->selStart == state->selEnd) return;
  RECT rect{};
  GetEditSelectionRect(state, &rect);
  if (rect.right <= rect.left) return;
  const HDC dc = GetDC(state->window);
  InvertRect(dc, &rect);
  ReleaseDC(state->window, dc);
}

// ---- words --------------------------------------------------------------------------------------

int NextWordStart(const std::string& text, int position) {
  // Leaves the current word first and then skips the separators behind it. With a blank as
  // separator, "ab cd" from 0 goes to 2 and then to 3. At the end of the text the position stays
  // where it is.
  const int length = static_cast<int>(text.size());
  while (position < length && !IsSeparator(text[static_cast<std::size_t>(position)])) ++position;
  while (position < length && IsSeparator(text[static_cast<std::size_t>(position)])) ++position;
  return position;
}

// The mirror image of NextWordStart: separators first, then the word in front of them. In "ab cd",
// position 3 goes back over the blank to 2 and then to 0.
int PrevWordStart(const std::string& text, int position) {
  while (position > 0 && IsSeparator(text[static_cast<std::size_t>(position - 1)])) --position;
  while (position > 0 && !IsSeparator(text[static_cast<std::size_t>(position - 1)])) --position;
  return position;
}

// The word at `position`: nothing on a blank, the separator itself on another separator.
LPARAM WordBoundsAt(const std::string& text, int position) {
  const int length = static_cast<int>(text.size());
  // Clamped, so a position past the end counts as the end; the search below then finds the word
  // that ends there, if there is one.
  position = std::clamp(position, 0, length);
  const char at = position < length ? text[static_cast<std::size_t>(position)] : '\0';
  if (position < length && IsSeparator(at)) {
    if (at == ' ') return MAKELONG(static_cast<WORD>(position), static_cast<WORD>(position));
    return MAKELONG(static_cast<WORD>(position), static_cast<WORD>(position + 1));
  }
  // Grows from the position both ways until a separator or an end of the text. In "ab cd" with a
  // blank as separator, position 4 gives 3 to 5, the start in the low word and the end in the high
  // word.
  int start = position, end = position;
  while (start > 0 && !IsSeparator(text[static_cast<std::size_t>(start - 1)])) --start;
  while (end < length && !IsSeparator(text[static_cast<std::size_t>(end)])) ++end;
  return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
}

// ---- showing --------------------------------------------------------------------------------------

// Hidden, with the sheet's cells under it painted again.
void HideEditor(HWND editor) {
  if (!IsWindowVisible(editor)) return;
  RECT rect{};
  GetWindowRect(editor, &rect);
  const HWND sheet = GetParent(editor);
  ShowWindow(editor, SW_HIDE);
  // The window's rectangle is in screen coordinates, but the sheet has to be invalidated in its
  // own client coordinates.
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  ScreenToClient(sheet, &corners[0]);
  ScreenToClient(sheet, &corners[1]);
  const RECT uncovered{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  InvalidateRect(sheet, &uncovered, TRUE);
}

// Over the cell, grown to fit the text in its fonts; hidden (the entry line taking the keys) when
// the cell lies under the headings. A visible editor never shrinks: without `relayout` it stays
// when it is large enough, with it it keeps its size and only moves.
void PlaceCellEditor(HWND editor, CellEditState* state, std::int16_t column, std::int16_t row, bool relayout) {
  TableRecord* t = T();
  if (t == nullptr) return;
  const std::string text = EditText(editor);
  const CellFormat format = EditFormat(state);
  const HDC dc = GetDC(editor);
  SetSheetMapping(dc);
  RECT rect{};
  GetCellEditRect(dc, t->visibleRange.left, t->visibleRange.top, column, row, &rect, 3, text.c_str(),
                  static_cast<int>(text.size()), format.runList);
  // Compared before LPtoDP, because the rectangle and the heading sizes are both still in logical
  // units here. A cell scrolled off to the left or above the window counts as under the headings
  // too.
  const bool underHeadings = rect.left < static_cast<std::int16_t>(t->rowHeaderWidth) ||
                             rect.top < static_cast<std::int16_t>(t->columnHeaderHeight) ||
                             column < t->visibleRange.left || row < t->visibleRange.top;
  // A RECT is laid out as two POINTs, left/top and right/bottom, so both corners are mapped in one
  // call.
  LPtoDP(dc, reinterpret_cast<POINT*>(&rect), 2);
  ReleaseDC(editor, dc);
  if (underHeadings) {
    // Read before the editor is hidden, as hiding can move the focus. Only an editor that had the
    // focus hands it to the entry line.
    const bool hadFocus = GetFocus() == editor;
    HideEditor(editor);
    if (hadFocus && t->entryLine != 0) SetFocus(t->entryLine);
    return;
  }
  // Both edges belong to the rectangle, so 10 to 73 is 64 pixels wide.
  int width = rect.right - rect.left + 1;
  int height = rect.bottom - rect.top + 1;
  if (IsWindowVisible(editor)) {
    RECT now{};
    GetWindowRect(editor, &now);
    POINT at{now.left, now.top};
    ScreenToClient(GetParent(editor), &at);
    const int nowWidth = now.right - now.left, nowHeight = now.bottom - now.top;
    const bool largeEnough = nowWidth >= width && nowHeight >= height;
    // Leaving early avoids a flicker of hiding and showing on each keystroke that still fits.
    if (largeEnough && (!relayout || (at.x == rect.left && at.y == rect.top))) return;  // nothing to change
    width = std::max(width, nowWidth);
    height = std::max(height, nowHeight);
  }
  // Hiding and showing may take the focus away from its window, so it is noted here and put back
  // after the editor is shown.
  const HWND focus = GetFocus();
  // Hidden before it moves, so the cells under the old place are invalidated while that place is
  // still known.
  HideEditor(editor);
  MoveWindow(editor, rect.left, rect.top, width, height, FALSE);
  ShowWindow(editor, SW_SHOWNA);
  if (focus != 0 && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  InvalidateRect(editor, nullptr, TRUE);
  // Both windows are painted at once rather than when the queue runs empty: first the editor, then
  // the uncovered cells.
  UpdateWindow(editor);
  UpdateWindow(GetParent(editor));
}

void PlaceAtCursor(HWND editor, CellEditState* state, bool relayout) {
  const TableRecord* t = T();
  if (t != nullptr) PlaceCellEditor(editor, state, t->cursorColumn, t->cursorRow, relayout);
}

// ---- the edit's life ----------------------------------------------------------------------------

int BeginCellEdit(HWND editor, CellEditState* state, LPARAM cell) {
  // Takes the cell's format and value kind into the state. When editing in the cell, it also
  // stores the display text as the window's own text. Column and row come packed in the low and
  // high words.
  const auto column = static_cast<std::int16_t>(LOWORD(cell)), row = static_cast<std::int16_t>(HIWORD(cell));
  const CellRecord* record = FindCell(column, row, true);
  state->formatChanged = state->mouseTracking = state->caretPos = state->selStart = state->selEnd = 0;
  const BYTE kind = GetValueKind(column, row);
  state->numericCell = kind == VALUE_NUMBER || kind == VALUE_FORMULA ? 1 : 0;
  // An edit that was never ended may still hold a format; its reference is given up before the
  // field is overwritten.
  if (state->editFormatId != 0) ReleaseFormat(state->editFormatId);
  state->editFormatId = record != nullptr ? record->formatId : 0;
  ResetFormatChangeCache();
  // The editor holds a reference of its own on the cell's format, which EndCellEdit or
  // DestroyEditor releases. The cell itself keeps its format id until a commit.
  AddRefFormat(state->editFormatId);
  const TableRecord* t = T();
  // Without editInCell the text comes from the entry line, so there is no display text to prepare.
  if (t == nullptr || t->editInCell == 0) return 1;
  CellView view{};
  GetCellView(column, row, &view);
  // Kept to see whether GetCellDisplayText puts another run list in place; a changed pointer is
  // the sign that the number format brought its own runs.
  const FontRun* before = view.format.runList;
  BYTE isText = 1;
  const std::string display = GetCellDisplayText(&view, &isText, true);
  state->displayIsText = isText;
  if (view.format.runList != before) {
    // The number format colours or styles its output: the editor shows those runs.
    CellFormat replaced = view.format;
    replaced.runList = CopyRunList(view.format.runList);
    ResetFormatChangeCache();
    ChangeFormat(&state->editFormatId, FC_REPLACE, reinterpret_cast<LPARAM>(&replaced), 0, 0);
  }
  // Stored as the window's own text. WM_GETTEXT reads it from there for a number or formula cell,
  // for which numericCell was set above.
  DefWindowProc(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(display.c_str()));
  return 1;
}

// The end of an edit: a commit (the cell in lParam) writes the character formats back; a cancel
// (lParam 0) drops them.
void EndCellEdit(HWND editor, CellEditState* state, LPARAM cell) {
  // Cleared first, so that a change notice or relayout arriving during the rest of this function
  // no longer places the editor.
  state->editActive = 0;
  const auto column = static_cast<std::int16_t>(LOWORD(cell)), row = static_cast<std::int16_t>(HIWORD(cell));
  const TableRecord* t = T();
  // A cancel passes 0, so column and row are 0 and nothing is written. An edit that changed no
  // character format writes nothing here either.
  if (column != 0 && row != 0 && state->formatChanged != 0 && t != nullptr) {
    if (t->editInCell != 0 && state->displayIsText == 0) {
      // The formatted number with its runs becomes a number format of its own.
      const CellFormat format = EditFormat(state);
      char code[kCodeSize] = "";
      double value = 0;
      const std::string text = EditText(editor);
      // The shown text and its runs are turned back into a format code. If the text does not
      // parse, or no format id comes of the code, the cell keeps its number format.
      if (ParseTypedEntry(text.c_str(), format.runList, nullptr, code, sizeof code, &value, nullptr) > 0) {
        const BYTE id = GetFormatIdFromCode(code);
        if (id != FMT_NONE) SetCellNumberFormat(column, row, id);
      }
    } else {
      // Setting the format id replaces the cell's whole format, number format included, so that
      // one is read before and put back after.
      const BYTE numberFormat = GetCellNumberFormat(column, row);
      SetCellFormatId(column, row, state->editFormatId);
      SetCellNumberFormat(column, row, numberFormat);
    }
  }
  // Released only after the format has been written to the cell, since the code above still reads
  // it.
  if (state->editFormatId != 0) ReleaseFormat(state->editFormatId);
  state->editFormatId = 0;
  state->formatChanged = 0;
  DefWindowProc(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  HideEditor(editor);
}

// ---- selection and keys -------------------------------------------------------------------------

void SetSelection(HWND editor, CellEditState* state, LPARAM lParam) {
  // Read as signed words, so that an end of 0xFFFF arrives as -1, the mark for the end of the
  // text.
  int start = static_cast<std::int16_t>(LOWORD(lParam));
  int end = static_cast<std::int16_t>(HIWORD(lParam));
  const int length = TextLength(editor);
  if (end == -1) end = length;  // to the end of the text
  start = std::clamp(start, 0, length);
  end = std::clamp(end, 0, length);
  // A drag to the left passes the anchor first, for example 5 to 2, and becomes 2 to 5.
  if (end < start) std::swap(start, end);
  // An unchanged selection needs no redraw. An empty one goes on, because the caret may still have
  // to move.
  if (start == state->selStart && end == state->selEnd && start != end) return;
  // Takes the old selection off the screen while selStart and selEnd still describe it; the call
  // at the end shows the new one.
  InvertSelection(state);
  state->selStart = static_cast<std::int16_t>(start);
  state->selEnd = static_cast<std::int16_t>(end);
  // A caret already at one end stays there, which lets callers choose the moving end by setting
  // caretPos first. Otherwise it goes to the right end.
  if (state->caretPos != start && state->caretPos != end) state->caretPos = static_cast<std::int16_t>(std::max(start, end));
  if (GetFocus() == editor) {
    SetCaretPos(XOfChar(state, state->caretPos), 0);
    // The entry line's selection follows the editor's, so typing replaces what is selected here.
    if (!ReadOnlyText(state)) {
      if (const HWND entry = EntryLineOf(editor); entry != 0) {
        PostMessage(entry, EM_SETSEL, 0, MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
      }
    }
  }
  InvertSelection(state);
}

// The high bit of GetKeyState tells that the key is held down; the low bit is only its toggle
// state.
bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Passes the keys that belong to the entry line on to it, deletes by way of the entry line's text,
// and turns the movement keys into a caret step. The step is applied once at the end, together
// with Shift.
void EditorKey(HWND editor, CellEditState* state, WPARAM key, LPARAM lParam) {
  const HWND entry = EntryLineOf(editor);
  const std::string text = EditText(editor);
  const int length = static_cast<int>(text.size());
  const int caret = std::clamp<int>(state->caretPos, 0, length);
  const bool control = Down(VK_CONTROL), shift = Down(VK_SHIFT);
  int delta = 0;
  switch (key) {
    case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_UP: case VK_DOWN: case VK_F12:
      if (entry != 0) SendMessage(entry, WM_KEYDOWN, key, lParam);
      return;
    case VK_F2:
      if (entry != 0) {
        // Fetched before the focus moves, so the entry line takes over the selection the editor
        // had.
        const LRESULT selection = SendMessage(editor, EM_GETSEL, 0, 0);
        SetFocus(entry);
        SendMessage(entry, EM_SETSEL, 0, selection);
      }
      return;
    case VK_LEFT:
      // At the start of the text the step of -1 is clamped to 0 below.
      delta = control ? PrevWordStart(text, caret) - caret : -1;
      break;
    case VK_RIGHT:
      if (caret >= length) return;
      delta = control ? NextWordStart(text, caret) - caret : 1;
      break;
    case VK_HOME:
      delta = -kLineDelta;
      break;
    case VK_END:
      delta = kLineDelta;
      break;
    case VK_DELETE: {
      if (ReadOnlyText(state)) {
        MessageBeep(0);
        return;
      }
      // Deletes the selection, or the one character after the caret when nothing is selected.
      // "hello" with 1 to 3 selected becomes "hlo"; at the end of the text the count is 0 and the
      // text stays.
      const int from = std::clamp<int>(state->selStart, 0, length);
      const int count = std::min(std::max(state->selEnd - state->selStart, 1), length - from);
      if (count > 0 && entry != 0) {
        std::string rest = text;
        rest.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
        // The entry line answers a new text with a change notice. While the guard is set,
        // WM_COMMAND does not copy the entry line's selection over the editor's.
        state->echoGuard = 1;
        SetWindowText(entry, rest.c_str());
        state->echoGuard = 0;
      }
      state->caretPos = static_cast<std::int16_t>(from);
      SendMessage(editor, EM_SETSEL, 0, MAKELONG(static_cast<WORD>(from), static_cast<WORD>(from)));
      InvalidateRect(editor, nullptr, TRUE);
      return;
    }
    default:
      return;
  }
  const int now = std::clamp(caret + delta, 0, length);
  int start = now, end = now;
  // With Shift, the end of the selection away from the caret stays fixed. For 2 to 5 with the
  // caret at 5, Left gives 2 to 4. With the caret at 2, End in a text of 8 crosses over and gives
  // 5 to 8.
  if (shift) {
    if (state->selStart == state->selEnd) {
      start = std::min(caret, now);
      end = std::max(caret, now);
    } else if (caret == state->selStart) {
      start = std::min<int>(now, state->selEnd);
      end = std::max<int>(now, state->selEnd);
    } else {
      start = std::min<int>(state->selStart, now);
      end = std::max<int>(state->selStart, now);
    }
  }
  // Set before the message, because SetSelection keeps a caret that lies at either end and would
  // otherwise move it to the right one.
  state->caretPos = static_cast<std::int16_t>(now);
  SendMessage(editor, EM_SETSEL, 0, MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
}

// ---- character formats ----------------------------------------------------------------------------

void ApplyFontStyle(HWND editor, CellEditState* state, WPARAM wParam, LPARAM lParam) {
  const HWND entry = EntryLineOf(editor);
  int first = state->selStart, last = state->selEnd;
  // The entry line's selection counts while it has the focus, or when the editor has none
  // selected. With no entry line the range is empty and nothing happens.
  if ((entry != 0 && GetFocus() == entry) || first == last) {
    const LRESULT selection = entry != 0 ? SendMessage(entry, EM_GETSEL, 0, 0) : 0;
    first = LOWORD(selection);
    last = HIWORD(selection);
  }
  if (first == last) return;
  ResetFormatChangeCache();
  const WORD kind = wParam == 1 ? FC_SET_FONT_STYLE : FC_FONT_RUNS;
  // A result of 0 leaves formatChanged alone, so the commit does not write a format that was not
  // changed.
  if (ChangeFormat(&state->editFormatId, kind, lParam, static_cast<std::int16_t>(first),
                   static_cast<std::int16_t>(last)) == 0) {
    return;
  }
  state->formatChanged = 1;
  // Another font can make the text wider or higher; the editor then grows, but it does not shrink.
  PlaceAtCursor(editor, state, false);
  InvalidateRect(editor, nullptr, TRUE);
}

void PaintEditor(HWND editor, CellEditState* state) {
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(editor, &paint);
  RECT client{};
  GetClientRect(editor, &client);
  const CellFormat format = EditFormat(state);
  const std::string text = EditText(editor);
  if (!text.empty()) {
    // Two pixels in from each side, which keeps the text clear of the border that EraseEditor
    // draws.
    const RECT inner{static_cast<std::int16_t>(client.left + 2), static_cast<std::int16_t>(client.top + 2),
                     static_cast<std::int16_t>(client.right - 2), static_cast<std::int16_t>(client.bottom - 2)};
    // Whatever the drawing selects or maps in the DC is undone before EndPaint.
    SaveDC(dc);
    DrawFormatSample(dc, &inner, text.c_str(), static_cast<int>(text.size()), 0, format.runList);
    RestoreDC(dc, -1);
  }
  EndPaint(editor, &paint);
  // The text has just been drawn without its selection, so the inversion is put on again.
  // InvertSelection uses a DC of its own, hence after EndPaint.
  InvertSelection(state);
  if (GetFocus() == editor) {
    // CreateCaret replaces the caret there was and leaves the new one hidden, so position and
    // ShowCaret have to follow.
    CreateCaret(editor, 0, 2, client.bottom - client.top - 4);
    SetCaretPos(XOfChar(state, state->caretPos), 0);
    ShowCaret(editor);
  }
}

void EraseEditor(HWND editor, HDC dc) {
  RECT client{};
  GetClientRect(editor, &client);
  // The former pen and brush are selected back at the end; the stock objects need no deleting.
  const HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  const HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
}

LRESULT CreateEditor(HWND editor) {
  CreateCaret(editor, 0, 2, 10);
  SetCaretPos(2, 2);
  // Zeroed memory is a valid idle state: no format held, nothing selected, no edit active.
  const HLOCAL handle = LocalAlloc(LMEM_ZEROINIT, sizeof(CellEditState));
  if (handle == 0) {
    ShowMessage(GetParent(editor), IDS_NOT_ENOUGH_MEMORY);
    // The window is still created, but without a state; CELLWNDPROC then leaves all its later
    // messages to DefWindowProc.
    return 0;
  }
  auto* state = static_cast<CellEditState*>(LocalLock(handle));
  state->window = editor;
  state->echoGuard = 0;
  SetWindowWord(editor, 0, static_cast<WORD>(handle));
  return 0;
}

void DestroyEditor(HWND editor, CellEditState* state) {
  // The format's reference is given up while the state can still be read, before its memory is
  // freed.
  if (state->editFormatId != 0) ReleaseFormat(state->editFormatId);
  const auto handle = static_cast<HLOCAL>(GetWindowWord(editor, 0));
  LocalUnlock(handle);
  LocalFree(handle);
  // Messages can still arrive after WM_DESTROY. With the word cleared, StateOf returns null and
  // they get the default handling.
  SetWindowWord(editor, 0, 0);
  if (sheetWindows.editFocusWindow == editor) sheetWindows.editFocusWindow = 0;
  DestroyCaret();
}

}  // namespace

LRESULT CELLWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handled before the state is looked up, since CreateEditor is what makes it. Messages sent
  // earlier in the window's creation find none and go to DefWindowProc.
  if (message == WM_CREATE) return CreateEditor(hwnd);
  CellEditState* state = StateOf(hwnd);
  if (state == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  const HWND entry = EntryLineOf(hwnd);
  switch (message) {
    case WM_DESTROY:
      DestroyEditor(hwnd, state);
      return 0;
    case WM_SETFOCUS: {
      RECT client{};
      GetClientRect(hwnd, &client);
      CreateCaret(hwnd, 0, 2, client.bottom - client.top);
      SetCaretPos(XOfChar(state, state->caretPos), 0);
      ShowCaret(hwnd);
      sheetWindows.editFocusWindow = hwnd;
      return 0;
    }
    case WM_KILLFOCUS:
      DestroyCaret();
      return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      // A number or formula cell edited in place shows text of its own; otherwise the entry line
      // owns the text and the editor only mirrors it.
      if (ReadOnlyText(state) || entry == 0) return DefWindowProc(hwnd, message, wParam, lParam);
      return SendMessage(entry, message, wParam, lParam);
    case WM_ERASEBKGND:
      EraseEditor(hwnd, reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_PAINT:
      PaintEditor(hwnd, state);
      return 0;
    case WM_KEYDOWN:
      EditorKey(hwnd, state, wParam, lParam);
      return 0;
    case WM_KEYUP:
      // The same keys EditorKey sends on when pressed, so the entry line sees both the press and
      // the release.
      if (entry != 0 && (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_UP ||
                         wParam == VK_DOWN || wParam == VK_F12)) {
        SendMessage(entry, WM_KEYUP, wParam, lParam);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CHAR:
      // Typed characters go to the entry line; its change notice then brings the new text back
      // through WM_COMMAND. A read-only display drops them.
      if (entry != 0 && !ReadOnlyText(state)) PostMessage(entry, WM_CHAR, wParam, lParam);
      return 0;
    case WM_COMMAND:
      // The entry line changed: the editor follows its text and selection.
      if (wParam != EN_CHANGE || ReadOnlyText(state)) return 0;
      // Skipped during the editor's own Delete, which sets the caret and selection itself once the
      // text has changed.
      if (state->echoGuard == 0 && entry != 0) SendMessage(hwnd, EM_SETSEL, 0, SendMessage(entry, EM_GETSEL, 0, 0));
      if (IsWindowVisible(hwnd) && state->editActive != 0) PlaceAtCursor(hwnd, state, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateWindow(hwnd);
      return 0;
    case WM_LBUTTONDOWN: {
      SetCapture(hwnd);
      state->mouseTracking = state->mouseTracking > 0 ? 0 : 1;
      const int at = CharFromX(state, static_cast<std::int16_t>(LOWORD(lParam)));
      // The anchor stays at the pressed position, while caretPos follows the mouse until the
      // button is released.
      state->dragAnchor = state->caretPos = static_cast<std::int16_t>(at);
      SetFocus(hwnd);
      SendMessage(hwnd, EM_SETSEL, 0, MAKELONG(static_cast<WORD>(at), static_cast<WORD>(at)));
      return 0;
    }
    case WM_MOUSEMOVE:
      // The button alone is not enough: the press must also have started tracking in this window.
      if ((wParam & MK_LBUTTON) != 0 && state->mouseTracking != 0) {
        // Set before the selection, so that a drag to the left keeps the caret at the left end.
        // The ends may be passed in reverse order; SetSelection swaps them.
        state->caretPos = static_cast<std::int16_t>(CharFromX(state, static_cast<std::int16_t>(LOWORD(lParam))));
        SendMessage(hwnd, EM_SETSEL, 0,
                    MAKELONG(static_cast<WORD>(state->dragAnchor), static_cast<WORD>(state->caretPos)));
      }
      return 0;
    case WM_LBUTTONUP:
      state->mouseTracking = 0;
      ReleaseCapture();
      return 0;
    case WM_LBUTTONDBLCLK:
      // The first click of the pair has already put caretPos under the mouse.
      SendMessage(hwnd, EM_SETSEL, 0, WordBoundsAt(EditText(hwnd), state->caretPos));
      return 0;
    case WM_RBUTTONDOWN:
      if (GetFocus() == hwnd && state->selStart != state->selEnd) {
        PostMessage(lifecycle.hostFrameWindow, WM_COMMAND, IDM_FONT, 0);
      }
      return 0;
    case WM_SHOWWINDOW:
      return 0;
    case EM_GETSEL:
      return MAKELONG(static_cast<WORD>(state->selStart), static_cast<WORD>(state->selEnd));
    case EM_SETSEL:
      SetSelection(hwnd, state, lParam);
      return 0;
    case TWM_APPLY_FONT_STYLE:
      ApplyFontStyle(hwnd, state, wParam, lParam);
      return 0;
    case TWM_CELLEDIT_ACTIVATE:
      if (wParam != 0) {
        // Set before the relayout below, which does nothing for an inactive editor. The relayout
        // comes after BeginCellEdit because the size depends on the text and format it stores.
        state->editActive = 1;
        const int begun = BeginCellEdit(hwnd, state, lParam);
        if (begun != 0) SendMessage(hwnd, TWM_CELLEDIT_RELAYOUT, 0, 0);
        return begun;
      }
      EndCellEdit(hwnd, state, lParam);
      return 0;
    case TWM_CELLEDIT_FORMAT:
      if (lParam == 0) return 0;
      // With wParam 1 the edited format is replaced by the one lParam points to; otherwise the
      // effective format is copied out to that address. This does not set formatChanged.
      if (wParam == 1) {
        ResetFormatChangeCache();
        ChangeFormat(&state->editFormatId, FC_REPLACE, lParam, 0, 0);
      } else {
        GetEffectiveFormat(state->editFormatId, reinterpret_cast<CellFormat*>(lParam));
      }
      return 0;
    case TWM_CELLEDIT_RELAYOUT:
      if (state->editActive != 0) PlaceAtCursor(hwnd, state, true);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Points at the live state, not a copy, so it must not be used once the editor is destroyed; null
// for a window without a state.
const CellEditState* GetCellEditState(HWND editor) { return StateOf(editor); }

// These three give other code the word rules of the editor. The text becomes a std::string, so it
// must be NUL-terminated and not null.
int NextWordStartOf(const char* text, int position) { return NextWordStart(text, position); }
int PrevWordStartOf(const char* text, int position) { return PrevWordStart(text, position); }
LPARAM WordBoundsOf(const char* text, int position) { return WordBoundsAt(text, position); }
