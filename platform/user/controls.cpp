// Buttons (push, check, three-state, radio, group, owner-drawn) and static texts, what every
// standard control shares (font, redrawing, greyed drawing, the clipboard's text), and the class
// registration of every standard control.
#include "platform/user/controls.h"

#include <cstring>
#include <unordered_map>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/user/caret.h"
#include "platform/user/clipboard.h"
#include "platform/user/controlsInt.h"
#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/text.h"
#include "platform/user/userint.h"
#include "platform/user/window.h"

namespace {

// ---- The common state -------------------------------------------------------------------------

struct ControlCommon {
  // 0 means that no font was set; the device context then keeps the one it has.
  HFONT font = 0;
  // Switched by WM_SETREDRAW. While it is off, RedrawControl and DrawOwnerButton do nothing.
  bool redraw = true;
};

// An entry is made only when a control gets WM_SETFONT or WM_SETREDRAW. Readers therefore use find
// and take the defaults when there is none, instead of creating entries by looking.
std::unordered_map<HWND, ControlCommon> commons;

// ---- Buttons ----------------------------------------------------------------------------------

constexpr int kPressedWord = 0;  // window word: kTracking | kHighlighted
// 0 is unchecked, 1 checked and 2 indeterminate, the last for three-state buttons only. Together
// with the word at 0 this fills the 4 extra bytes that RegisterControlClasses asks for.
constexpr int kCheckWord = 2;    // window word: the check state
constexpr WORD kTracking = 1;    // the mouse button went down on the button and is held
constexpr WORD kHighlighted = 2; // drawn pushed (BM_SETSTATE, the mouse held over it, the space bar)
constexpr int kBoxSize = 12;     // the square of a check box or radio button

// The low four style bits hold one number, not separate flags, so compare the whole value.
DWORD ButtonKind(HWND button) { return static_cast<DWORD>(GetWindowLong(button, GWL_STYLE)) & 0x0F; }

bool IsRadioKind(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsCheckKind(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool IsThreeState(DWORD kind) { return kind == BS_3STATE || kind == BS_AUTO3STATE; }

// The class is tested first because the low style bits mean something else in other classes.
bool IsRadio(HWND hwnd) { return IsClass(hwnd, "Button") && IsRadioKind(ButtonKind(hwnd)); }

bool StartsGroup(HWND hwnd) { return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_GROUP) != 0; }

WORD PressFlags(HWND hwnd) { return GetWindowWord(hwnd, kPressedWord); }
bool IsHighlighted(HWND hwnd) { return (PressFlags(hwnd) & kHighlighted) != 0; }

// `focused`: whether the button has the focus (during WM_KILLFOCUS it still seems to).
UINT OwnerDrawState(HWND hwnd, bool focused) {
  return (IsHighlighted(hwnd) ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
}
UINT OwnerDrawState(HWND hwnd) { return OwnerDrawState(hwnd, GetFocus() == hwnd); }

// Draws an owner-drawn button at once (a change of its selected or focus state).
void DrawOwnerButton(HWND hwnd, UINT action, UINT state) {
  // This draws outside WM_PAINT, so it has to check for itself that redrawing is on and the window
  // visible.
  if (!IsControlRedrawOn(hwnd) || !IsWindowVisible(hwnd)) return;
  HDC dc = GetDC(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  SendDrawItem(hwnd, dc, ODT_BUTTON, 0, action, state, client, 0);
  ReleaseDC(hwnd, dc);
}

void SetHighlight(HWND hwnd, bool on) {
  WORD flags = PressFlags(hwnd);
  // Without a change nothing is drawn, so mouse moves and repeated key messages during a press
  // cause no flicker.
  if (((flags & kHighlighted) != 0) == on) return;
  SetWindowWord(hwnd, kPressedWord, static_cast<WORD>(on ? (flags | kHighlighted) : (flags & ~kHighlighted)));
  if (ButtonKind(hwnd) == BS_OWNERDRAW) {
    // The state is read after the new word is stored, so the parent is told the new look and not
    // the old one.
    DrawOwnerButton(hwnd, ODA_SELECT, OwnerDrawState(hwnd));
  } else {
    RedrawControl(hwnd);
  }
}

// Checks the radio button and unchecks the automatic radio buttons of its group.
void CheckInGroup(HWND button) {
  // Goes back to the nearest sibling with WS_GROUP, or to the first sibling, then forward to the
  // next one with WS_GROUP. For siblings A (group), B, C, D (group) and the button C, the walk
  // starts at A, covers A to C and stops at D.
  HWND first = button;
  while (!StartsGroup(first)) {
    HWND previous = GetWindow(first, GW_HWNDPREV);
    if (previous == 0) break;
    first = previous;
  }
  for (HWND each = first; each != 0; each = GetWindow(each, GW_HWNDNEXT)) {
    // The first button usually carries WS_GROUP itself, so it must not end the walk.
    if (each != first && StartsGroup(each)) break;
    if (each != button && IsRadio(each) && ButtonKind(each) == BS_AUTORADIOBUTTON && GetWindowWord(each, kCheckWord) != 0) {
      SetWindowWord(each, kCheckWord, 0);
      RedrawControl(each);
    }
  }
  // The button itself is not redrawn here; Click does that after the call.
  SetWindowWord(button, kCheckWord, 1);
}

void Click(HWND button) {
  switch (ButtonKind(button)) {
    case BS_AUTOCHECKBOX: SetWindowWord(button, kCheckWord, GetWindowWord(button, kCheckWord) != 0 ? 0 : 1); break;
    // Runs through 0, 1, 2 and back to 0.
    case BS_AUTO3STATE: SetWindowWord(button, kCheckWord, static_cast<WORD>((GetWindowWord(button, kCheckWord) + 1) % 3)); break;
    case BS_AUTORADIOBUTTON: CheckInGroup(button); break;
    case BS_GROUPBOX: return;
    // BS_CHECKBOX, BS_RADIOBUTTON and BS_3STATE keep their check state on a click; it is up to the
    // parent to change it with BM_SETCHECK when it gets BN_CLICKED.
    default: break;
  }
  if (ButtonKind(button) != BS_OWNERDRAW) RedrawControl(button);  // an owner-drawn one drew its release
  // Sent last, so the parent already reads the new state with BM_GETCHECK. The parent may do
  // anything in reply, even destroy the button, so keep work on the button before this line.
  NotifyParent(button, BN_CLICKED);
}

// The coordinates are read as signed because a captured mouse can be left of or above the window:
// the word 0xFFFF is -1 there, not 65535. The right and bottom edges lie outside.
bool InsideClient(HWND hwnd, LPARAM lParam) {
  RECT client;
  GetClientRect(hwnd, &client);
  auto x = static_cast<std::int16_t>(LOWORD(lParam));
  auto y = static_cast<std::int16_t>(HIWORD(lParam));
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

// The square of a check box (a cross when checked, grey when indeterminate) or radio button (a dot).
void DrawCheckMark(HWND hwnd, HDC dc, DWORD kind, int top) {
  RECT box{0, static_cast<std::int16_t>(top), kBoxSize, static_cast<std::int16_t>(top + kBoxSize)};
  HBRUSH face = CreateSolidBrush(GetSysColor(IsHighlighted(hwnd) ? COLOR_BTNFACE : COLOR_WINDOW));
  FillRect(dc, &box, face);
  DeleteObject(face);
  HBRUSH frame = CreateSolidBrush(ControlTextColor(hwnd));
  FrameRect(dc, &box, frame);
  WORD check = GetWindowWord(hwnd, kCheckWord);
  if (check == 2 && IsThreeState(kind)) {
    // From 2 to 10, which leaves the frame and a one-pixel gap around a grey square of 8 pixels.
    RECT inner{2, static_cast<std::int16_t>(top + 2), kBoxSize - 2, static_cast<std::int16_t>(top + kBoxSize - 2)};
    HBRUSH grey = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FillRect(dc, &inner, grey);
    DeleteObject(grey);
  } else if (check != 0 && IsRadioKind(kind)) {
    RECT dot{4, static_cast<std::int16_t>(top + 4), kBoxSize - 4, static_cast<std::int16_t>(top + kBoxSize - 4)};
    FillRect(dc, &dot, frame);
  } else if (check != 0) {
    HPEN pen = CreatePen(0, 1, ControlTextColor(hwnd));
    HGDIOBJ old = SelectObject(dc, pen);
    // LineTo does not draw its end point. The first stroke thus covers columns 2 to 9 going down,
    // the second 9 to 2, and the two make an even cross within the frame.
    MoveTo(dc, 2, top + 2);
    LineTo(dc, kBoxSize - 2, top + kBoxSize - 2);
    MoveTo(dc, kBoxSize - 3, top + 2);
    LineTo(dc, 1, top + kBoxSize - 2);
    // A pen must not be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // Deleted only here because the dot of a radio button is filled with it too.
  DeleteObject(frame);
}

// A group box draws its frame and caption only: the controls inside it are its siblings, below it in Z order
// when the template lists the box first, and stay visible through it.
void PaintGroupFrame(HWND hwnd, HDC dc, const RECT& client, const char* text, int length) {
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  // The top line runs at half the height of the caption text.
  const int top = client.top + metrics.tmHeight / 2;
  const int right = client.right - 1;
  const int bottom = client.bottom - 1;
  // The top line leaves a gap for the caption, so nothing is filled behind it.
  const int gapLeft = client.left + 6;
  // The gap is the text width plus 2 pixels on each side, but never reaches past the right edge.
  // With the left edge at 0 and a text 40 wide, the gap runs from 6 to 50 and the text from 8 to
  // 48. Without a caption the gap closes.
  const int gapRight = length > 0 ? std::min<int>(right, gapLeft + 4 + LOWORD(GetTextExtent(dc, text, length))) : gapLeft;
  HPEN pen = CreatePen(0, 1, ControlTextColor(hwnd));
  HGDIOBJ old = SelectObject(dc, pen);
  // One continuous path: from the gap to the left corner, down, along the bottom, up the right
  // side and back to the other end of the gap.
  MoveTo(dc, gapLeft, top);
  LineTo(dc, client.left, top);
  LineTo(dc, client.left, bottom);
  LineTo(dc, right, bottom);
  LineTo(dc, right, top);
  LineTo(dc, gapRight, top);
  SelectObject(dc, old);
  DeleteObject(pen);
  DrawControlText(dc, gapLeft + 2, client.top, text, length);
}

void PaintButton(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  DWORD kind = ButtonKind(hwnd);
  if (kind == BS_OWNERDRAW) {
    // The parent draws between BeginPaint and EndPaint, in the same device context. EndPaint has
    // to follow in this case as well, or the area would remain to be painted.
    SendDrawItem(hwnd, dc, ODT_BUTTON, 0, ODA_DRAWENTIRE, OwnerDrawState(hwnd), client, 0);
  } else {
    HGDIOBJ oldFont = SelectControlFont(hwnd, dc);
    SetTextColor(dc, ControlTextColor(hwnd));
    char text[256];
    int length = GetWindowText(hwnd, text, sizeof text);
    if (kind == BS_GROUPBOX) {
      PaintGroupFrame(hwnd, dc, client, text, length);
    } else if (IsCheckKind(kind) || IsRadioKind(kind)) {
      // Centres the box: a client height of 20 gives a top of 4. In a window lower than the box it
      // starts at 0.
      DrawCheckMark(hwnd, dc, kind, std::max(0, (client.bottom - kBoxSize) / 2));
      DrawControlText(dc, kBoxSize + 4, 2, text, length);
    } else {
      // Inverted before the text is drawn, so the text keeps its own colour on the inverted
      // ground.
      if (IsHighlighted(hwnd)) InvertRect(dc, &client);
      DrawControlText(dc, 4, 2, text, length);
    }
    if (GetFocus() == hwnd && kind != BS_GROUPBOX) DrawFocusRect(dc, &client);
    if (oldFont != 0) SelectObject(dc, oldFont);
  }
  EndPaint(hwnd, &paint);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonControlMessage(hwnd, message, wParam, lParam, &common)) return common;
  const DWORD kind = ButtonKind(hwnd);
  switch (message) {
    case WM_LBUTTONDBLCLK:
      if (kind == BS_OWNERDRAW || IsRadioKind(kind)) {
        // No press is started, so WM_LBUTTONUP ignores the release that follows and sends no
        // second BN_CLICKED.
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];  // another button takes the second click as a click
    case WM_LBUTTONDOWN:
      if (kind == BS_GROUPBOX) return 0;
      SetWindowWord(hwnd, kPressedWord, static_cast<WORD>(PressFlags(hwnd) | kTracking));
      SetFocus(hwnd);
      // With the capture the button still gets the moves and the release when the mouse has left
      // it.
      SetCapture(hwnd);
      SetHighlight(hwnd, true);
      return 0;
    case WM_MOUSEMOVE:
      // Dragging out of a held button raises it, and dragging back presses it again.
      if ((PressFlags(hwnd) & kTracking) != 0) SetHighlight(hwnd, InsideClient(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if ((PressFlags(hwnd) & kTracking) == 0) return 0;
      // The press is ended before the capture is released and the parent is told, so messages
      // caused by those calls do not find it still under way.
      SetWindowWord(hwnd, kPressedWord, static_cast<WORD>(PressFlags(hwnd) & ~kTracking));
      if (GetCapture() == hwnd) ReleaseCapture();
      SetHighlight(hwnd, false);
      // Letting go outside the button cancels the press without a click.
      if (InsideClient(hwnd, lParam)) Click(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && kind != BS_GROUPBOX) SetHighlight(hwnd, true);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) {
        // A group box needs no test of its own here: Click returns for it without telling the
        // parent.
        SetHighlight(hwnd, false);
        Click(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Losing the focus during a mouse press cancels it. Both flags go at once, so the later
      // release finds no kTracking and does not click; the drawing further down shows the raised
      // button.
      if (message == WM_KILLFOCUS && (PressFlags(hwnd) & kTracking) != 0) {
        SetWindowWord(hwnd, kPressedWord, 0);
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      // Covers a highlight without a mouse press, such as the space bar still held down when the
      // focus moves away.
      if (message == WM_KILLFOCUS) SetHighlight(hwnd, false);
      if (kind == BS_OWNERDRAW) {
        DrawOwnerButton(hwnd, ODA_FOCUS, OwnerDrawState(hwnd, message == WM_SETFOCUS));
      } else {
        RedrawControl(hwnd);
      }
      return 0;
    case WM_GETDLGCODE:
      // The dialog manager uses these answers to tell radio buttons, push buttons that can become
      // the default, and plain frames apart.
      if (IsRadioKind(kind)) return DLGC_RADIOBUTTON | DLGC_BUTTON;
      if (kind == BS_DEFPUSHBUTTON) return DLGC_DEFPUSHBUTTON | DLGC_BUTTON;
      if (kind == BS_PUSHBUTTON || kind == BS_OWNERDRAW) return DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON;
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case BM_GETCHECK: return GetWindowWord(hwnd, kCheckWord);
    case BM_SETCHECK: {
      // Three-state kinds keep 0 to 2 and turn larger values into 1; the others turn any non-zero
      // value into 1. So 2 stays 2 for BS_3STATE but becomes 1 for BS_CHECKBOX. Other radio
      // buttons of the group are not unchecked here, only by a click.
      WORD check = IsThreeState(kind) ? static_cast<WORD>(wParam > 2 ? 1 : wParam) : static_cast<WORD>(wParam != 0 ? 1 : 0);
      if (check != GetWindowWord(hwnd, kCheckWord)) {
        SetWindowWord(hwnd, kCheckWord, check);
        RedrawControl(hwnd);
      }
      return 0;
    }
    // The check state takes the low two bits, so the flags can be added: a checked button with the
    // focus and no highlight answers 1 + 8 = 9.
    case BM_GETSTATE: return GetWindowWord(hwnd, kCheckWord) | (IsHighlighted(hwnd) ? 4 : 0) | (GetFocus() == hwnd ? 8 : 0);
    case BM_SETSTATE: SetHighlight(hwnd, wParam != 0); return 0;
    case BM_SETSTYLE: {
      // Replaces only the four bits of the kind; WS_GROUP, WS_TABSTOP and the other style bits
      // stay.
      DWORD style = (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & ~0x0Fu) | (wParam & 0x0F);
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(style));
      if (LOWORD(static_cast<DWORD>(lParam)) != 0) RedrawControl(hwnd);
      return 0;
    }
    case WM_NCHITTEST:
      if (kind == BS_GROUPBOX) return HTTRANSPARENT;  // the controls inside it take the mouse
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
      if (kind == BS_GROUPBOX) return 1;  // no background over the controls inside it
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_PAINT: PaintButton(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonControlMessage(hwnd, message, wParam, lParam, &common)) return common;
  if (message == WM_GETDLGCODE) return DLGC_STATIC;
  if (message == WM_SETTEXT) {
    // The default procedure stores the text first, so the repaint shows the new one.
    LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
    RedrawControl(hwnd);
    return result;
  }
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  // A static text keeps its kind in five bits, one more than a button.
  DWORD kind = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x1F;
  if (kind == SS_OWNERDRAW) {
    SendDrawItem(hwnd, dc, ODT_STATIC, 0, ODA_DRAWENTIRE, IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED, client, 0);
  } else {
    HGDIOBJ oldFont = SelectControlFont(hwnd, dc);
    SetTextColor(dc, ControlTextColor(hwnd));
    char text[256];
    int length = GetWindowText(hwnd, text, sizeof text);
    int x = 0;
    if (kind == SS_CENTER || kind == SS_RIGHT) {
      // In a window 100 wide, a text of 40 leaves room 60: it starts at 30 when centred and at 60
      // when on the right. A text wider than the window gives a negative room and starts at 0, so
      // its beginning stays visible.
      int room = client.right - ControlTextWidth(hwnd, text, length);
      x = std::max(0, kind == SS_CENTER ? room / 2 : room);
    }
    DrawControlText(dc, x, 0, text, length);
    if (oldFont != 0) SelectObject(dc, oldFont);
  }
  EndPaint(hwnd, &paint);
  return 0;
}

}  // namespace

// ---- Shared by the controls -----------------------------------------------------------------------

bool RegisterGlobalClass(const char* name, WNDPROC procedure, int extraBytes, int background, UINT style) {
  WNDCLASS info{};
  // A class that exists already counts as success, so registering again does no harm.
  if (GetClassInfo(0, name, &info) != FALSE) return true;
  info.style = static_cast<UINT>(CS_GLOBALCLASS | style);
  info.lpfnWndProc = procedure;
  info.cbWndExtra = extraBytes;
  // A window class names a system colour by its index plus 1, since 0 means no background brush.
  // The -1 passed for "Static" gives that 0.
  info.hbrBackground = static_cast<HBRUSH>(background + 1);
  info.lpszClassName = name;
  return RegisterClass(&info) != 0;
}

void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  // SendMessage returns only when the parent has dealt with the notification, so callers must
  // expect changed state afterwards. A control without a parent tells nobody.
  if (parent != 0) SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)), MAKELONG(control, code));
}

void SendDrawItemAs(HWND parent, HWND control, UINT id, HDC dc, UINT type, UINT item, UINT action, UINT state,
                    const RECT& rect, DWORD data) {
  if (parent == 0) return;
  DRAWITEMSTRUCT draw{};
  draw.CtlType = type;
  draw.CtlID = id;
  draw.itemID = item;
  draw.itemAction = action;
  draw.itemState = state;
  draw.hwndItem = control;
  draw.hDC = dc;
  draw.rcItem = rect;
  draw.itemData = data;
  // The structure is a local variable, so the pointer is good only until the parent has handled
  // the message.
  SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&draw));
}

void SendDrawItem(HWND control, HDC dc, UINT type, UINT item, UINT action, UINT state, const RECT& rect, DWORD data) {
  SendDrawItemAs(GetParent(control), control, static_cast<UINT>(GetDlgCtrlID(control)), dc, type, item, action, state, rect,
                 data);
}

void DrawControlText(HDC dc, int x, int y, const char* text, int length) {
  if (dc == 0 || length <= 0) return;
  // The mode is not put back; the device context stays transparent for later drawing.
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, x, y, text, length);
}

// Called first by the window procedures of the controls. True means that the message is finished
// and *result is the answer to return; false leaves it to the caller.
bool HandleCommonControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_SETFONT:
      // Only the handle is kept. The font stays the property of whoever set it and is not deleted
      // with the control.
      commons[hwnd].font = static_cast<HFONT>(wParam);
      if (LOWORD(lParam) != 0) RedrawControl(hwnd);
      return true;
    case WM_GETFONT: {
      auto found = commons.find(hwnd);
      *result = found != commons.end() ? found->second.font : 0;
      return true;
    }
    case WM_SETREDRAW:
      commons[hwnd].redraw = wParam != 0;
      // Requests to redraw were dropped while it was off, so the whole window is repainted now.
      if (wParam != 0) InvalidateRect(hwnd, nullptr, TRUE);
      return true;
    case WM_ENABLE:
      // The text colour depends on whether the window is enabled.
      RedrawControl(hwnd);
      return true;
    case WM_NCDESTROY:
      // The last message a window gets. An entry left behind would pass its font and redraw state
      // to a later window with the same handle.
      ForgetControl(hwnd);
      *result = DefWindowProc(hwnd, message, wParam, lParam);
      return true;
    default:
      return false;
  }
}

HFONT GetControlFont(HWND hwnd) {
  auto found = commons.find(hwnd);
  return found != commons.end() ? found->second.font : 0;
}

// Returns the font that was selected before, for the caller to put back. 0 means nothing was
// selected and nothing needs restoring, which is why callers test for it.
HGDIOBJ SelectControlFont(HWND hwnd, HDC dc) {
  HFONT font = GetControlFont(hwnd);
  return font != 0 && dc != 0 ? SelectObject(dc, font) : 0;
}

bool IsControlRedrawOn(HWND hwnd) {
  auto found = commons.find(hwnd);
  return found == commons.end() || found->second.redraw;
}

void RedrawControl(HWND hwnd, BOOL erase) {
  // Only marks the window as invalid; the drawing follows with its WM_PAINT.
  if (IsControlRedrawOn(hwnd)) InvalidateRect(hwnd, nullptr, erase);
}

COLORREF ControlTextColor(HWND hwnd) { return GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT); }

void ForgetControl(HWND hwnd) {
  commons.erase(hwnd);
  ForgetScrollBars(hwnd);
}

bool IsClass(HWND hwnd, const char* name) {
  // Room for names of up to 31 characters; do not compare longer ones with this function.
  char buffer[32];
  GetClassName(hwnd, buffer, sizeof buffer);
  return lstrcmpi(buffer, name) == 0;
}

int ControlTextWidth(HWND hwnd, const char* text, int count) {
  if (count <= 0) return 0;
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectControlFont(hwnd, dc);
  // The width is the low word of the extent and the height the high word. Measured with the
  // control's font, it fits what the painting code draws.
  int width = LOWORD(static_cast<LPARAM>(GetTextExtent(dc, text, count)));
  if (old != 0) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return width;
}

int ControlLineHeight(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectControlFont(hwnd, dc);
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  if (old != 0) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // At least 1, even when no metrics could be read and the height is still 0.
  return std::max<int>(1, metrics.tmHeight);
}

bool CopyTextToClipboard(HWND owner, const std::string& text) {
  // Made before the clipboard is opened, so a failed allocation leaves the old contents alone.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() + 1));
  if (block == 0) return false;
  auto* bytes = static_cast<char*>(GlobalLock(block));
  std::memcpy(bytes, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  if (!OpenClipboard(owner)) {
    // The clipboard has not taken the block yet, so it must be freed here.
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  // From here on the block belongs to the clipboard and must not be freed or changed.
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  return true;
}

bool PasteTextFromClipboard(HWND owner, std::string* text) {
  // Cleared first, so the text is empty whenever the answer is false.
  text->clear();
  if (!OpenClipboard(owner)) return false;
  HANDLE block = GetClipboardData(CF_TEXT);
  const auto* bytes = block != 0 ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (bytes != nullptr) {
    DWORD size = GlobalSize(block);
    // A block can be larger than its text, or lack a NUL. The text ends at the first NUL or at the
    // end of the block, whichever comes first.
    text->assign(bytes, static_cast<std::size_t>(std::find(bytes, bytes + size, '\0') - bytes));
    GlobalUnlock(block);
  }
  CloseClipboard();
  // True for an empty text as well; false means that no text could be read.
  return bytes != nullptr;
}

void ShowEditCaret(HWND hwnd, int x, int y, int height) {
  CaretState caret{};
  // A caret of the right window and height is only moved, not created anew at each change of
  // position.
  if (GetCaretState(&caret) && caret.hwnd == hwnd && caret.height == height) {
    SetCaretPos(x, y);
    return;
  }
  CreateCaret(hwnd, 0, 1, height);
  // Placed before it is shown, so it does not appear at another position first.
  SetCaretPos(x, y);
  ShowCaret(hwnd);
}

void HideEditCaret(HWND hwnd) {
  CaretState caret{};
  // Leaves a caret alone that by now belongs to another window.
  if (GetCaretState(&caret) && caret.hwnd == hwnd) DestroyCaret();
}

BOOL RegisterControlClasses() {
  // Stops at the first class that fails. A later call passes over those already registered and
  // goes on from there.
  bool ok = RegisterGlobalClass("Button", ButtonProc, 4, COLOR_BTNFACE, CS_DBLCLKS) &&
            RegisterGlobalClass("Static", StaticProc, 0, -1) &&
            RegisterGlobalClass("Edit", EditProc, kEditExtraBytes, COLOR_WINDOW, CS_DBLCLKS) &&
            RegisterGlobalClass("ListBox", ListBoxProc, 0, COLOR_WINDOW, CS_DBLCLKS) &&
            RegisterGlobalClass("ComboBox", ComboBoxProc, 0, COLOR_WINDOW, CS_DBLCLKS) &&
            RegisterGlobalClass("ScrollBar", ScrollBarProc, 0, COLOR_SCROLLBAR);
  return ok ? TRUE : FALSE;
}

void ResetControls() {
  // Button states are kept in window words, so there is no table of them to clear here.
  commons.clear();
  ResetListBoxes();
  ResetEdits();
  ResetComboBoxes();
  ResetScrollBars();
}
