// Single-line edit controls (class "Edit", dialog.h): the text is the window's own (WM_SETTEXT,
// WM_GETTEXT); the selection, the scroll offset, the limit and the undo step are kept here by
// window handle (a handle made anew starts afresh at WM_NCCREATE; WM_NCDESTROY forgets it).
#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/controlsInt.h"
#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"

namespace {

// Applies while a record's limit is 0, which is both its starting value and what EM_LIMITTEXT with
// 0 sets.
constexpr int kDefaultLimit = 30000;
constexpr int kMarginX = 2;  // the text starts this far from the left edge
constexpr int kMarginY = 1;

// Positions are byte offsets into the window's text, from 0 to its length inclusive. The anchor
// may lie right of the caret, after a drag to the left for instance, so code that needs an ordered
// range takes Start and End.
struct EditRecord {
  int anchor = 0;  // the fixed end of the selection
  int caret = 0;   // the moving end, where the caret is
  int limit = 0;   // 0: the default
  bool modified = false;
  int scroll = 0;  // the first character shown
  bool focused = false;
  bool selecting = false;  // the mouse button is held after a click in the field
  bool hasUndo = false;
  // The whole text as it was before the change, not a difference; restoring it needs no knowledge
  // of what the change was.
  std::string undoText;
  int undoAnchor = 0;
  int undoCaret = 0;
  bool typing = false;  // the last change was a character typed at the caret: the next one joins it
};

// An entry can vanish while a notification runs, because the parent may destroy the field and
// WM_NCDESTROY erases it. Code that goes on after Notify therefore checks IsWindow and looks the
// record up again.
std::unordered_map<HWND, EditRecord> edits;

// Makes a default record when the handle has none, so a lookup never fails, but one made after
// WM_NCDESTROY would leave a stale entry behind.
EditRecord& RecordOf(HWND hwnd) { return edits[hwnd]; }

// The window must exist: the lookup's result is used unchecked, and EditProc turns away handles
// without a window record first. The reference is to the live text, so writing through it changes
// the window's text.
std::string& TextOf(HWND hwnd) { return FindWindowRecord(hwnd)->text; }

int Length(HWND hwnd) { return static_cast<int>(TextOf(hwnd).size()); }

// The length itself is a valid position, the caret behind the last character: "abc" has positions
// 0 to 3.
int Clamp(HWND hwnd, int position) { return std::clamp(position, 0, Length(hwnd)); }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

int Start(const EditRecord& edit) { return std::min(edit.anchor, edit.caret); }
int End(const EditRecord& edit) { return std::max(edit.anchor, edit.caret); }

int Limit(const EditRecord& edit) { return edit.limit == 0 ? kDefaultLimit : edit.limit; }

// The room for text inside the field.
int FieldWidth(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  // The margin is taken off on both sides; a field narrower than the two margins has room 0, not a
  // negative width.
  return std::max(0, client.right - 2 * kMarginX);
}

int Width(HWND hwnd, int from, int to) {
  if (to <= from) return 0;
  return ControlTextWidth(hwnd, TextOf(hwnd).c_str() + from, to - from);
}

void PlaceCaret(HWND hwnd) {
  EditRecord& edit = RecordOf(hwnd);
  // The selection can also change in a field without the focus, by EM_SETSEL for example, and that
  // must not bring up a caret there.
  if (!edit.focused) return;
  ShowEditCaret(hwnd, kMarginX + Width(hwnd, edit.scroll, edit.caret), kMarginY, ControlLineHeight(hwnd));
}

// With ES_AUTOHSCROLL the first character shown follows the caret so that it stays in view.
void KeepCaretInView(HWND hwnd) {
  EditRecord& edit = RecordOf(hwnd);
  // The text may have become shorter than the old offset since the last call.
  edit.scroll = std::clamp(edit.scroll, 0, Length(hwnd));
  if ((StyleOf(hwnd) & ES_AUTOHSCROLL) == 0) {
    edit.scroll = 0;
    return;
  }
  if (edit.caret < edit.scroll) edit.scroll = edit.caret;
  const int room = FieldWidth(hwnd);
  if (Width(hwnd, edit.scroll, edit.caret) <= room) return;
  // The first character from which the text up to the caret fits (the widths shrink as it moves
  // right): found by halving.
  int low = edit.scroll + 1;
  // The offset itself has just failed, so the search starts one after it; the caret is a sure
  // upper end, since an empty run has width 0. With characters 8 wide, room 50, offset 0 and caret
  // 10, the range 1..10 narrows to 1..5, 4..5 and then 4: six characters, 48 wide, stay in view.
  int high = edit.caret;
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (Width(hwnd, middle, edit.caret) <= room) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  edit.scroll = low;
}

// Selection changes go through here, so both ends stay inside the text. Text must be replaced
// before the call, as the clamping uses the new length, and scrolling comes before the redraw and
// the caret, which both depend on the offset.
void SetSelection(HWND hwnd, int anchor, int caret) {
  EditRecord& edit = RecordOf(hwnd);
  edit.anchor = Clamp(hwnd, anchor);
  edit.caret = Clamp(hwnd, caret);
  // A caret move ends the run of typed characters, so the next one starts a new undo step.
  // ReplaceSelection sets the flag again after its own call.
  edit.typing = false;
  KeepCaretInView(hwnd);
  RedrawControl(hwnd);
  PlaceCaret(hwnd);
}

void Notify(HWND hwnd, WORD code) { NotifyParent(hwnd, code); }

// After the text changed: EN_UPDATE before it shows, EN_CHANGE after.
void Changed(HWND hwnd) {
  // Set before the notifications, so a parent that asks with EM_GETMODIFY while handling them
  // already gets TRUE.
  RecordOf(hwnd).modified = true;
  Notify(hwnd, EN_UPDATE);
  if (!IsWindow(hwnd)) return;
  RedrawControl(hwnd);
  Notify(hwnd, EN_CHANGE);
}

// Must run before the text is touched. There is one step only: each call overwrites the one
// before.
void Remember(HWND hwnd) {
  EditRecord& edit = RecordOf(hwnd);
  edit.hasUndo = true;
  edit.undoText = TextOf(hwnd);
  edit.undoAnchor = edit.anchor;
  edit.undoCaret = edit.caret;
}

// How much of `insert` may go in place of the selection: the limit, and without ES_AUTOHSCROLL the
// field's width.
std::size_t Room(HWND hwnd, const std::string& insert) {
  const EditRecord& edit = RecordOf(hwnd);
  const std::string& text = TextOf(hwnd);
  // What remains once the selection is gone: 8 characters with 3 selected keep 5, so a limit of 10
  // leaves room for 5. A limit lowered below the kept length gives a negative difference, which is
  // raised to 0 before it becomes an unsigned size.
  const int kept = Length(hwnd) - (End(edit) - Start(edit));
  std::size_t room = std::min<std::size_t>(insert.size(), static_cast<std::size_t>(std::max(Limit(edit) - kept, 0)));
  if ((StyleOf(hwnd) & ES_AUTOHSCROLL) == 0) {
    const std::string before = text.substr(0, static_cast<std::size_t>(Start(edit)));
    const std::string after = text.substr(static_cast<std::size_t>(End(edit)));
    const int field = FieldWidth(hwnd);
    auto fits = [&](std::size_t count) {
      std::string joined = before + insert.substr(0, count) + after;
      return ControlTextWidth(hwnd, joined.c_str(), static_cast<int>(joined.size())) <= field;
    };
    // The longest part of the insert that fits (the width grows with it): found by halving.
    std::size_t low = 0;
    std::size_t high = room;
    while (low < high) {
      // Rounded up, because low = middle must make progress: with low 2 and high 3, rounding down
      // would give 2 again and never end. If not even an empty insert fits, low stays 0 and
      // nothing is inserted.
      std::size_t middle = low + (high - low + 1) / 2;
      if (fits(middle)) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    room = low;
  }
  return room;
}

// Replaces the selection by `insert` (what fits, see Room); the caret goes after it. `typed`: a
// character the user typed, which joins the previous one in one undo step.
void ReplaceSelection(HWND hwnd, const std::string& insert, bool typed = false) {
  EditRecord& edit = RecordOf(hwnd);
  const int start = Start(edit);
  const int end = End(edit);
  std::string piece = insert.substr(0, Room(hwnd, insert));
  if (piece.size() < insert.size()) Notify(hwnd, EN_MAXTEXT);
  if (!IsWindow(hwnd)) return;
  // Nothing to insert and nothing to delete, as when typing into a full field: the undo step and
  // the modified flag stay as they were and no EN_CHANGE is sent.
  if (piece.empty() && start == end) return;
  EditRecord& now = RecordOf(hwnd);
  // Typing a, b, c saves the text before a only, so one undo removes all three. Typing over a
  // selection starts a step of its own.
  const bool joins = typed && now.typing && start == end;
  if (!joins) Remember(hwnd);
  TextOf(hwnd).replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), piece);
  int caret = start + static_cast<int>(piece.size());
  SetSelection(hwnd, caret, caret);
  // After SetSelection, which clears the flag.
  RecordOf(hwnd).typing = typed;
  Changed(hwnd);
}

void Undo(HWND hwnd) {
  EditRecord& edit = RecordOf(hwnd);
  if (!edit.hasUndo) return;
  // Copied out first, since Remember overwrites the undo fields with the present state.
  std::string text = edit.undoText;
  int anchor = edit.undoAnchor;
  int caret = edit.undoCaret;
  Remember(hwnd);  // undoing again brings the change back
  TextOf(hwnd) = text;
  SetSelection(hwnd, anchor, caret);
  Changed(hwnd);
}

std::string Selected(HWND hwnd) {
  const EditRecord& edit = RecordOf(hwnd);
  return TextOf(hwnd).substr(static_cast<std::size_t>(Start(edit)), static_cast<std::size_t>(End(edit) - Start(edit)));
}

void Copy(HWND hwnd) {
  std::string text = Selected(hwnd);
  if (!text.empty()) CopyTextToClipboard(hwnd, text);
}

void Cut(HWND hwnd) {
  std::string text = Selected(hwnd);
  // The selection is deleted only once the clipboard has it, so a failed copy loses no text.
  if (text.empty() || !CopyTextToClipboard(hwnd, text)) return;
  ReplaceSelection(hwnd, "");
}

void Paste(HWND hwnd) {
  std::string text;
  if (!PasteTextFromClipboard(hwnd, &text)) return;
  std::size_t lineEnd = text.find_first_of("\r\n");
  // A single line holds no line breaks: "ab\r\ncd" pastes "ab". Text that begins with a break
  // pastes as nothing, which still deletes the selection.
  if (lineEnd != std::string::npos) text.resize(lineEnd);
  if (IsWindow(hwnd)) ReplaceSelection(hwnd, text);
}

// Punctuation counts as part of a word, so "a,b" is one word for Ctrl with the arrows and for a
// double click.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Ctrl+Left: the start of the word before the position; Ctrl+Right: the start of the next word.
int WordLeft(const std::string& text, int position) {
  while (position > 0 && IsSpace(text[static_cast<std::size_t>(position - 1)])) --position;
  while (position > 0 && !IsSpace(text[static_cast<std::size_t>(position - 1)])) --position;
  // In "ab  cd", position 5 goes to 4, the start of "cd"; position 4 crosses both blanks and goes
  // to 0.
  return position;
}

int WordRight(const std::string& text, int position) {
  const int length = static_cast<int>(text.size());
  while (position < length && !IsSpace(text[static_cast<std::size_t>(position)])) ++position;
  while (position < length && IsSpace(text[static_cast<std::size_t>(position)])) ++position;
  return position;
}

// The position nearest the client x: before the character whose middle lies right of it.
int PositionAt(HWND hwnd, int x) {
  const EditRecord& edit = RecordOf(hwnd);
  // A negative x comes from dragging past the left edge: it gives the character before the first
  // one shown, so each further mouse move scrolls the field by one.
  if (x < kMarginX) return std::max(0, edit.scroll - (x < 0 ? 1 : 0));
  const int length = Length(hwnd);
  const int field = kMarginX + FieldWidth(hwnd);
  int left = kMarginX;
  for (int i = edit.scroll; i < length; ++i) {
    if (left > field) return i;  // past the field's edge: the first character beyond it
    int right = kMarginX + Width(hwnd, edit.scroll, i + 1);
    // A character from 2 to 10 has its middle at 6: x 5 puts the caret before it, x 6 after it.
    if (x < (left + right + 1) / 2) return i;
    left = right;
  }
  return length;
}

void KeyDown(HWND hwnd, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  EditRecord& edit = RecordOf(hwnd);
  const std::string& text = TextOf(hwnd);
  const int anchor = edit.anchor;
  const int caret = edit.caret;
  int target = caret;
  // Without Shift, Left and Right first collapse a selection to its near end: with anchor 2 and
  // caret 5, Left goes to 2 and Right to 5, not to 4 and 6.
  switch (key) {
    case VK_LEFT:
      if (control) target = WordLeft(text, caret);
      else target = (!shift && anchor != caret) ? std::min(anchor, caret) : caret - 1;
      break;
    case VK_RIGHT:
      if (control) target = WordRight(text, caret);
      else target = (!shift && anchor != caret) ? std::max(anchor, caret) : caret + 1;
      break;
    case VK_HOME: target = 0; break;
    case VK_END: target = Length(hwnd); break;
    case VK_DELETE:
      if (shift) {
        Cut(hwnd);
        return;
      }
      if (anchor == caret) {
        if (caret >= Length(hwnd)) return;
        // Selecting the next character lets ReplaceSelection delete it like any selection; an undo
        // then brings it back selected.
        SetSelection(hwnd, caret, caret + 1);
      }
      ReplaceSelection(hwnd, "");
      return;
    case VK_INSERT:
      if (shift) Paste(hwnd);
      else if (control) Copy(hwnd);
      return;
    default: return;
  }
  // The arrows may have stepped to -1 or one past the length.
  target = Clamp(hwnd, target);
  SetSelection(hwnd, shift ? anchor : target, target);
}

void Char(HWND hwnd, WPARAM code) {
  // Ctrl with a letter arrives as the letter's place in the alphabet, C as 3 and Z as 26.
  switch (code) {
    case 3: Copy(hwnd); return;    // Ctrl+C
    case 22: Paste(hwnd); return;  // Ctrl+V
    case 24: Cut(hwnd); return;    // Ctrl+X
    case 26: Undo(hwnd); return;   // Ctrl+Z
    case VK_BACK: {
      EditRecord& edit = RecordOf(hwnd);
      if (edit.anchor == edit.caret) {
        if (edit.caret == 0) return;
        SetSelection(hwnd, edit.caret - 1, edit.caret);
      }
      ReplaceSelection(hwnd, "");
      return;
    }
    default: break;
  }
  if (code < 32 || code > 255) return;  // Enter, Tab, Esc and control characters: not text
  ReplaceSelection(hwnd, std::string(1, static_cast<char>(code)), true);
}

void FillText(HDC dc, int x, int y, const char* text, int length, int width, int height, bool selected) {
  if (selected) {
    RECT band{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(x + width),
              static_cast<std::int16_t>(y + height)};
    HBRUSH highlight = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
    FillRect(dc, &band, highlight);
    DeleteObject(highlight);
  }
  DrawControlText(dc, x, y, text, length);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  const EditRecord& edit = RecordOf(hwnd);
  const std::string& text = TextOf(hwnd);
  HGDIOBJ oldFont = SelectControlFont(hwnd, dc);
  const COLORREF normal = ControlTextColor(hwnd);
  // Without the focus the selection is kept but not drawn, unless the style asks for it.
  const bool showSelection = edit.focused || (StyleOf(hwnd) & ES_NOHIDESEL) != 0;
  int from = std::clamp(edit.scroll, 0, Length(hwnd));
  // Both ends are moved up to the first character shown, so a selection scrolled out on the left
  // becomes empty and the plain branch draws the text.
  int start = std::max(Start(edit), from);
  int end = std::max(End(edit), from);
  if (!showSelection || start == end) {
    SetTextColor(dc, normal);
    DrawControlText(dc, kMarginX, kMarginY, text.c_str() + from, static_cast<int>(text.size()) - from);
  } else {
    const int height = ControlLineHeight(hwnd);
    int x = kMarginX;
    // The runs before, in and after the selection: with offset 2, selection 4 to 7 and length 10
    // the bounds are 2, 4, 7, 10, and only the middle run is highlighted.
    const int bounds[4] = {from, start, end, Length(hwnd)};
    for (int piece = 0; piece < 3; ++piece) {
      int count = bounds[piece + 1] - bounds[piece];
      if (count <= 0) continue;
      int width = Width(hwnd, bounds[piece], bounds[piece + 1]);
      SetTextColor(dc, piece == 1 ? GetSysColor(COLOR_HIGHLIGHTTEXT) : normal);
      FillText(dc, x, kMarginY, text.c_str() + bounds[piece], count, width, height, piece == 1);
      x += width;
    }
  }
  if (oldFont != 0) SelectObject(dc, oldFont);
  EndPaint(hwnd, &paint);
}

// Sign-extended, since a captured mouse can be left of the field: 0xFFFB is -5, not 65531.
int ClientX(LPARAM lParam) { return static_cast<std::int16_t>(LOWORD(lParam)); }

// The combo box whose edit this is, or 0.
HWND ComboOf(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  // The WS_CHILD test matters because GetParent gives the owner for a window that is not a child.
  return parent != 0 && (StyleOf(hwnd) & WS_CHILD) != 0 && IsClass(parent, "ComboBox") ? parent : 0;
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // Overwrites what an earlier window with the same handle value may have left.
    edits[hwnd] = EditRecord{};
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    edits.erase(hwnd);
    ForgetControl(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (FindWindowRecord(hwnd) == nullptr) return 0;
  LRESULT common = 0;
  if (HandleCommonControlMessage(hwnd, message, wParam, lParam, &common)) {
    // The new font changes the caret's height and its distance from the margin.
    if (message == WM_SETFONT) PlaceCaret(hwnd);
    return common;
  }
  switch (message) {
    case WM_SETTEXT: {
      LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
      EditRecord& edit = RecordOf(hwnd);
      edit.scroll = 0;
      edit.hasUndo = false;
      // Text set by the program does not count as an edit, so this path sends its notifications
      // itself instead of through Changed, which would set the flag. The length limit is not
      // applied here either.
      edit.modified = false;
      SetSelection(hwnd, 0, 0);
      Notify(hwnd, EN_UPDATE);
      if (!IsWindow(hwnd)) return result;
      RedrawControl(hwnd);
      Notify(hwnd, EN_CHANGE);
      return result;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A surrounding combo box sees the key first and may consume it.
      if (HWND combo = ComboOf(hwnd); combo != 0 && ComboEditKey(combo, message, wParam)) return 0;
      if (message == WM_SYSKEYDOWN) return DefWindowProc(hwnd, message, wParam, lParam);
      KeyDown(hwnd, wParam);
      return 0;
    case WM_CHAR: Char(hwnd, wParam); return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // The focus change runs other window procedures, which may destroy this window or move the
      // focus on; then no selection starts.
      if (!IsWindow(hwnd) || GetFocus() != hwnd) return 0;
      EditRecord& edit = RecordOf(hwnd);
      int position = PositionAt(hwnd, ClientX(lParam));
      SetSelection(hwnd, (wParam & MK_SHIFT) != 0 || GetKeyState(VK_SHIFT) < 0 ? edit.anchor : position, position);
      RecordOf(hwnd).selecting = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      EditRecord& edit = RecordOf(hwnd);
      if (!edit.selecting || GetCapture() != hwnd) return 0;
      SetSelection(hwnd, edit.anchor, PositionAt(hwnd, ClientX(lParam)));
      return 0;
    }
    case WM_LBUTTONUP: {
      EditRecord& edit = RecordOf(hwnd);
      if (!edit.selecting) return 0;
      edit.selecting = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const std::string& text = TextOf(hwnd);
      int position = PositionAt(hwnd, ClientX(lParam));
      int start = position;
      while (start > 0 && !IsSpace(text[static_cast<std::size_t>(start - 1)])) --start;
      int end = position;
      while (end < Length(hwnd) && !IsSpace(text[static_cast<std::size_t>(end)])) ++end;
      SetSelection(hwnd, start, end);
      return 0;
    }
    case WM_SETFOCUS:
      // Set before PlaceCaret, which does nothing for a field without the focus.
      RecordOf(hwnd).focused = true;
      PlaceCaret(hwnd);
      RedrawControl(hwnd);
      Notify(hwnd, EN_SETFOCUS);
      if (HWND combo = ComboOf(hwnd); combo != 0 && IsWindow(hwnd)) ComboEditFocus(combo, true, static_cast<HWND>(wParam));
      return 0;
    case WM_KILLFOCUS: {
      EditRecord& edit = RecordOf(hwnd);
      edit.focused = false;
      edit.typing = false;
      // Losing the focus during a drag ends it, or later mouse moves would go on selecting.
      if (edit.selecting) {
        edit.selecting = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      HideEditCaret(hwnd);
      RedrawControl(hwnd);
      Notify(hwnd, EN_KILLFOCUS);
      if (HWND combo = ComboOf(hwnd); combo != 0 && IsWindow(hwnd)) ComboEditFocus(combo, false, static_cast<HWND>(wParam));
      return 0;
    }
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (HWND combo = ComboOf(hwnd); combo != 0) code |= SendMessage(combo, WM_GETDLGCODE, wParam, lParam) & DLGC_WANTALLKEYS;
      return code;
    }
    case WM_CUT: Cut(hwnd); return 0;
    case WM_COPY: Copy(hwnd); return 0;
    case WM_PASTE: Paste(hwnd); return 0;
    case WM_CLEAR: ReplaceSelection(hwnd, ""); return 0;
    case WM_UNDO:
    case EM_UNDO: {
      bool could = RecordOf(hwnd).hasUndo;
      Undo(hwnd);
      return could ? TRUE : FALSE;
    }
    case EM_CANUNDO: return RecordOf(hwnd).hasUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: RecordOf(hwnd).hasUndo = false; return 0;
    case EM_GETSEL: {
      const EditRecord& edit = RecordOf(hwnd);
      return MAKELONG(static_cast<WORD>(Start(edit)), static_cast<WORD>(End(edit)));
    }
    case EM_SETSEL: {
      // Win16 form: lParam = MAKELONG(start, end); an end of 0xFFFF (-1) reaches the end of the
      // text, a start of 0xFFFF takes the selection away (the caret stays at the end given).
      int start = LOWORD(static_cast<DWORD>(lParam));
      int end = HIWORD(static_cast<DWORD>(lParam));
      if (end == 0xFFFF) end = Length(hwnd);
      if (start == 0xFFFF) start = end;
      SetSelection(hwnd, start, end);
      return TRUE;
    }
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lParam);
      ReplaceSelection(hwnd, text != nullptr ? text : "");
      return 0;
    }
    // Text already longer than the new limit is not cut; only later insertions are held to it.
    case EM_LIMITTEXT: RecordOf(hwnd).limit = wParam; return 0;
    case EM_GETMODIFY: return RecordOf(hwnd).modified ? TRUE : FALSE;
    case EM_SETMODIFY: RecordOf(hwnd).modified = wParam != 0; return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void ResetEdits() { edits.clear(); }
